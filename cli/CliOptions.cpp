/*
 * Turns a command's arguments into a map from option name to values in one left-to-right pass over
 * the caller's definitions. The first problem ends the pass with a message, and options stored
 * before it stay in the map. Value() and Values() throw for an absent name, so callers check Has()
 * or FirstMissing() first.
 */
#include "CliOptions.h"

#include <optional>

namespace {

bool IsOptionName(const std::string& token)
{
    return token.size() >= 2 && token[0] == '-' && token[1] == '-';
}

} // namespace

bool CCliOptions::Parse(const std::vector<std::string>& args, std::initializer_list<COptionDef> definitions,
                        std::string& error)
{
    m_values.clear();
    // After "--" no token names an option: the rest are values of the option
    // before it (a file named "--x" with --edit -- --x).
    bool bEnded = false;
    size_t i = 0;
    // Swallows the first "--"; a later one is an ordinary value.
    const auto skipEnd = [&] {
        if (!bEnded && i < args.size() && args[i] == "--") {
            bEnded = true;
            ++i;
        }
    };
    for (skipEnd(); i < args.size(); skipEnd()) {
        const std::string& token = args[i];
        // After "--", a token that gets here was not taken by the option before it, so it belongs
        // to none.
        if (bEnded || !IsOptionName(token)) {
            error = "unexpected argument '" + token + "'";
            return false;
        }
        // --name=value gives the option its (first) value in the same token.
        std::string name = token.substr(2);
        std::optional<std::string> attached;
        // Splits at the first '=': "--out=a=b" gives "out" the value "a=b", and "--out=" an empty
        // value that still counts as one.
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            attached = name.substr(equals + 1);
            name.resize(equals);
        }
        const COptionDef* definition = nullptr;
        for (const COptionDef& s : definitions)
            if (name == s.pszName)
                definition = &s;
        if (!definition) {
            error = "unknown option --" + name;
            return false;
        }
        if (m_values.count(name)) {
            error = "option --" + name + " is given twice";
            return false;
        }
        std::vector<std::string> values;
        if (attached)
            values.push_back(*attached);
        ++i;
        // A single-value option with an attached value skips this loop, while a list option goes
        // on collecting.
        while (definition->bList || values.empty()) {
            skipEnd();
            if (i >= args.size() || (!bEnded && IsOptionName(args[i])))
                break;
            values.push_back(args[i++]);
        }
        if (values.empty()) {
            error = "option --" + name + " needs a value";
            return false;
        }
        m_values.emplace(name, std::move(values));
    }
    return true;
}

std::string CCliOptions::FirstMissing(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (!Has(name))
            return std::string("--") + name;
    return std::string();
}
