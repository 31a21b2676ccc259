/*
 * Strict decimal parsing for command arguments: the whole text must be a number, with no spaces or
 * trailing characters. The list parser splits at commas and passes each piece to ParseInt32.
 */
#include "CliNumbers.h"

#include <limits>

bool ParseInt32(const std::string& text, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Lets 2147483648 through because -2147483648 is valid; the check after the loop rejects
        // the positive one. Testing at each digit also keeps the 64-bit product from overflowing.
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

bool ParseInt32List(const std::string& text, size_t count, std::vector<int32_t>& values)
{
    values.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        int32_t value = 0;
        // An empty piece fails, so "3,,4" and "3," are rejected, with values left holding the 3.
        if (!ParseInt32(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                        value))
            return false;
        values.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // A count of 0 accepts a list of one or more numbers.
    return count == 0 || values.size() == count;
}
