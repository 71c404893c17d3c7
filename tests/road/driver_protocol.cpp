/*
 * Turns a list of fields into one tab-separated line and back, escaping backslash, tab and newline
 * so that a raw tab can only separate fields and no raw newline is left.
 */
#include "road/driver_protocol.h"

namespace tests::road {

std::string encodeLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        for (const char c : fields[i]) {
            switch (c) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            default: line += c;
            }
        }
    }
    return line;
}

std::vector<std::string> decodeLine(std::string_view line)
{
    // Starts with one field, so an empty line decodes to one empty field and front() on the result
    // is valid.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char escaped = line[++i];
            fields.back() += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace tests::road
