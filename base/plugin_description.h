// The effect's name, maker, version and description.
#pragma once

#include <string>

namespace qm {

// The effect's static identity, shown in the about text and the environment information.
struct Plugin_Description {
    Plugin_Description() = default;
    Plugin_Description(std::string name, std::string maker, int major, int minor, int patch, std::string description)
        : name(std::move(name)), maker(std::move(maker)), major(major), minor(minor), patch(patch),
          description(std::move(description)) {}

    std::string name;
    std::string maker;
    std::string name_suffix;
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string description;
};

}  // namespace qm
