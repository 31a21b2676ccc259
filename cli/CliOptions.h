#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// The options of one command. A token that starts with "--" names an option;
// every other token is a value, so negative numbers ("-5,3") need no escaping.
// Each option takes one value, except a list option, which takes every value up
// to the next option (at least one). "--name=value" gives the value in the
// same token. "--" ends the options: every token after it is a value, taken by
// the option before it (so that a value may start with "--").
class CCliOptions {
  public:
    struct COptionDef {
        const char* pszName; // without the leading "--"
        bool bList;
    };

    // False with a message naming the problem: an unknown option, an option
    // given twice or without its value, a value that belongs to no option.
    bool Parse(const std::vector<std::string>& args, std::initializer_list<COptionDef> definitions,
               std::string& error);

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    const std::string& Value(const std::string& name) const { return m_values.at(name).front(); }
    const std::vector<std::string>& Values(const std::string& name) const { return m_values.at(name); }
    // Empty when every option is present, else the first missing one as "--name".
    std::string FirstMissing(std::initializer_list<const char*> names) const;

  private:
    std::map<std::string, std::vector<std::string>> m_values;
};
