// Shell completion scripts written from the tool's CLI11 command line.

#include "tool/cli/shell_completion.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <vector>

namespace qm::tool {

namespace {

// Writes a bash or zsh completion script from a CLI11 app. command_of() reduces an app to plain
// records of its visible options, positionals and subcommand names, subcommands_of() does the same
// for each direct subcommand, and bash_script() or zsh_script() prints shell code from those
// records. The app is only read, so its options and subcommands must all be registered before
// shell_completion() is called. Nested subcommands are completed by name, without options of their
// own.
struct Completed_Option {
    std::vector<std::string> names;  // with their dashes, short ones first
    std::string description;
    bool takes_value = false, repeatable = false;
    std::vector<std::string> choices;  // empty: any value, completed as a file name
};

struct Completed_Command {
    std::string name, description;
    std::vector<Completed_Option> options;
    std::vector<std::string> positionals, subcommands;  // subcommands: their names
};

// CLI11 describes a set of allowed values as {a,b,c} in the option's type name.
std::vector<std::string> choices_of(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // Without an opening brace the second search starts at npos and finds nothing either, so the
    // list stays empty.
    const std::size_t open = type.find('{'), close = type.find('}', open);
    std::vector<std::string> choices;
    if (open == std::string::npos || close == std::string::npos) return choices;
    // A type name such as "TEXT:{ae,premiere}" yields "ae" and "premiere".
    std::istringstream list(type.substr(open + 1, close - open - 1));
    for (std::string choice; std::getline(list, choice, ',');) choices.push_back(choice);
    return choices;
}

// The options and positionals a user sees; those of the empty group are hidden.
Completed_Command command_of(const CLI::App& app) {
    Completed_Command command{app.get_name(), app.get_description(), {}, {}, {}};
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); }))
        command.subcommands.push_back(sub->get_name());
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) continue;
        // An option with no dashed name is a positional. The order is kept, because the zsh script
        // numbers positionals by it.
        if (!option->nonpositional()) {
            command.positionals.push_back(option->get_name());
            continue;
        }
        Completed_Option completed;
        for (const std::string& name : option->get_snames()) completed.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) completed.names.push_back("--" + name);
        completed.description = option->get_description();
        // A flag expects no value, so its maximum is 0.
        completed.takes_value = option->get_expected_max() > 0;
        completed.repeatable = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
        completed.choices = choices_of(*option);
        command.options.push_back(std::move(completed));
    }
    return command;
}

std::vector<Completed_Command> subcommands_of(const CLI::App& app) {
    std::vector<Completed_Command> commands;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); }))
        commands.push_back(command_of(*sub));
    return commands;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::vector<std::string> option_names(const Completed_Command& command) {
    std::vector<std::string> names;
    for (const Completed_Option& option : command.options)
        names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

// Bash: subcommands first, then the options of the one given; an option's value
// from its choices, any other word left to bash's own file name completion.
std::string bash_script(const CLI::App& app) {
    const Completed_Command top = command_of(app);
    const std::vector<Completed_Command> commands = subcommands_of(app);
    // The first word may be a global option or a subcommand, so both are offered together.
    std::vector<std::string> first_words = option_names(top);
    for (const Completed_Command& command : commands) first_words.push_back(command.name);

    // The generated function tries its sources in turn: the first word, the choices of the option
    // just before the cursor, the option names for a word starting with a dash, then nested
    // subcommands. If none applies, COMPREPLY stays empty and "complete -o default" falls back to
    // file names.
    std::ostringstream out;
    out << "# bash completion for " << app.get_name() << ", generated from its command line\n"
        << "_" << app.get_name() << "() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} words=\n"
        << "    COMPREPLY=()\n"
        << "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        << "        COMPREPLY=($(compgen -W \"" << joined(first_words) << "\" -- \"$cur\"))\n"
        << "        return\n"
        << "    fi\n"
        << "    case \"${COMP_WORDS[1]} $prev\" in\n";
    // The case key joins subcommand and previous word, as in "render --host", so the same option
    // may have different choices in two subcommands. Options without choices get no branch and
    // reach the file name fallback.
    for (const Completed_Command& command : commands)
        for (const Completed_Option& option : command.options)
            if (!option.choices.empty())
                for (const std::string& name : option.names)
                    out << "        \"" << command.name << " " << name << "\") words=\"" << joined(option.choices)
                        << "\" ;;\n";
    // The test for empty words lets an option's choices win over the option names.
    out << "    esac\n"
        << "    if [ -z \"$words\" ] && [[ $cur == -* ]]; then\n"
        << "        case \"${COMP_WORDS[1]}\" in\n";
    for (const Completed_Command& command : commands)
        out << "            " << command.name << ") words=\"" << joined(option_names(command)) << "\" ;;\n";
    out << "        esac\n"
        << "    elif [ -z \"$words\" ] && [ \"$COMP_CWORD\" -eq 2 ]; then\n"
        << "        case \"${COMP_WORDS[1]}\" in\n";
    // Word 0 is the program and word 1 the subcommand, so a nested name is word 2: "morvane
    // preset" then offers save.
    for (const Completed_Command& command : commands)
        if (!command.subcommands.empty())
            out << "            " << command.name << ") words=\"" << joined(command.subcommands) << "\" ;;\n";
    // The explicit return 0 is needed because the test before it fails when there are no words,
    // and that status would otherwise be the function's.
    out << "        esac\n"
        << "    fi\n"
        << "    [ -n \"$words\" ] && COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        << "    return 0\n"
        << "}\n"
        << "complete -o default -F _" << app.get_name() << " " << app.get_name() << "\n";
    return out.str();
}

// Text inside a single-quoted zsh word, and inside the brackets of an
// _arguments description.
std::string zsh_quoted(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        // A single quote cannot be escaped inside a single-quoted word, so the word is closed, an
        // escaped quote added and the word reopened. Brackets, colons and backslashes have a
        // meaning to _arguments and get a backslash.
        if (c == '\'') quoted += "'\\''";
        else if (c == '[' || c == ']' || c == '\\' || c == ':') quoted += std::string("\\") + c;
        else quoted += c;
    }
    return quoted;
}

std::string zsh_option_argument(const Completed_Option& option) {
    std::string argument;
    // The star lets a repeatable option be offered again. Otherwise the names in parentheses
    // exclude each other, so -q on the line also removes --quiet.
    if (option.repeatable) argument = "'*'";
    else if (option.names.size() > 1) argument = "'(" + joined(option.names) + ")'";
    // The braces stay outside the quotes so that zsh expands them into one specification per name:
    // '(-q --quiet)'{-q,--quiet}'[Print no progress]'.
    argument += option.names.size() > 1 ? "{" : "";
    for (std::size_t i = 0; i < option.names.size(); ++i) argument += (i ? "," : "") + option.names[i];
    argument += option.names.size() > 1 ? "}" : "";
    argument += "'[" + zsh_quoted(option.description) + "]";
    if (option.takes_value)
        argument += option.choices.empty() ? ":value:_files" : ":value:(" + zsh_quoted(joined(option.choices)) + ")";
    return argument + "'";
}

std::string zsh_script(const CLI::App& app) {
    const Completed_Command top = command_of(app);
    const std::vector<Completed_Command> commands = subcommands_of(app);
    std::ostringstream out;
    // The #compdef tag has to be on the first line, where zsh's completion system looks for it.
    out << "#compdef " << app.get_name() << "\n"
        << "# zsh completion for " << app.get_name() << ", generated from its command line\n"
        << "local state line\n"
        << "_arguments -C";
    for (const Completed_Option& option : top.options) out << " \\\n  " << zsh_option_argument(option);
    out << " \\\n  '1:command:((";
    // Each entry is name\:'description'. The inner quotes go through zsh_quoted() as well, since
    // the whole list already stands in a single-quoted word; they keep a description with spaces
    // together.
    for (const Completed_Command& command : commands)
        out << command.name << "\\:" << zsh_quoted("'" + command.description + "'") << " ";
    // The "*::" form hands the remaining words to the arguments state with the subcommand as their
    // first word, so the inner _arguments treats it as the command and counts positionals after
    // it. $line[1] picks the branch.
    out << "))' \\\n  '*::argument:->arguments'\n"
        << "[ \"$state\" = arguments ] || return\n"
        << "case $line[1] in\n";
    for (const Completed_Command& command : commands) {
        out << "  " << command.name << ")\n    _arguments";
        for (const Completed_Option& option : command.options) out << " \\\n      " << zsh_option_argument(option);
        if (!command.subcommands.empty())
            out << " \\\n      '1:command:(" << zsh_quoted(joined(command.subcommands)) << ")'";
        // _arguments counts from 1: for render, INPUT is 1 and OUTPUT is 2, both completed as
        // files.
        for (std::size_t i = 0; i < command.positionals.size(); ++i)
            out << " \\\n      '" << i + 1 << ":" << zsh_quoted(command.positionals[i]) << ":_files'";
        out << " ;;\n";
    }
    out << "esac\n";
    return out.str();
}

}  // namespace

std::string shell_completion(const CLI::App& app, const std::string& shell) {
    // Any name but "zsh" gets the bash script; parse_options() admits only these two.
    return shell == "zsh" ? zsh_script(app) : bash_script(app);
}

}  // namespace qm::tool
