// The base class of an effect's parameter set.
#pragma once

#include <memory>

#include "base/parameter.h"

namespace qm {

// Base of an effect's parameter set: the set describes every control to a
// factory and keeps the objects it gets back.
class Plugin_Parameter {
public:
    virtual ~Plugin_Parameter() = default;
    virtual void join(std::shared_ptr<Parameter_Factory> factory) = 0;
};

}  // namespace qm
