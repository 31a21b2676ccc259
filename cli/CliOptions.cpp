/*
 * Turns a command's argument list into a map from option name to values, in one left-to-right pass
 * that checks each token against that command's definitions. Value and Values throw for an absent
 * option, so callers first run Parse, then FirstMissing for required options and Has for optional
 * ones.
 */
#include "CliOptions.h"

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
    for (size_t i = 0; i < args.size();) {
        const std::string& token = args[i];
        if (!IsOptionName(token)) {
            error = "unexpected argument '" + token + "'";
            return false;
        }
        const std::string name = token.substr(2);
        const COptionDef* definition = nullptr;
        for (const COptionDef& s : definitions)
            if (name == s.pszName)
                definition = &s;
        if (!definition) {
            error = "unknown option " + token;
            return false;
        }
        if (m_values.count(name)) {
            error = "option " + token + " is given twice";
            return false;
        }
        std::vector<std::string> values;
        ++i;
        // A non-list option stops after one value, so in "--at 1,2 3,4" the "3,4" goes back to the
        // outer loop and fails as an unexpected argument.
        while (i < args.size() && !IsOptionName(args[i]) && (definition->bList || values.empty()))
            values.push_back(args[i++]);
        if (values.empty()) {
            error = "option " + token + " needs a value";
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
