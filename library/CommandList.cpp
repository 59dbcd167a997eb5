/*
 * Turns patterns into token lists and typed lines into argument lists, then compares the two
 * position by position. Add parses a pattern once; Execute splits each line with SplitLine and
 * walks m_commands from the front until Matches accepts one. New commands go in at the front, so a
 * later pattern hides an earlier one that takes the same line. Commands refer to token classes by
 * id, looked up again at each match, so a class may go while its commands stay.
 */
#include "library/CommandList.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "library/Console.h"
#include "library/LibraryCore.h"

namespace {

// The set is spelled out, so the answer does not depend on the locale as std::isspace does.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::toupper is undefined for negative values other than EOF, which a plain char can
        // hold for codes above 127; hence the casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The leading digits with their sign as a decimal number, held within the
// 32-bit range rather than overflowing.
int32_t LeadingNumber(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    // Stops at the first character that is not a digit: "12ab" gives 12, and text without digits
    // gives 0.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at 2147483648, one above INT32_MAX, so that -2147483648 can still be reached.
        // "-99999999999" ends there, while "99999999999" is cut to 2147483647 below. Holding it at
        // each digit also keeps the 64-bit value from overflowing on long input.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace

CCommandList::CCommandList()
{
    // Added first, so tried last.
    AddBuiltIn("EXIT", BuiltIn::Exit);
    AddBuiltIn("HELP", BuiltIn::Help);
}

// Detaches from the console so that it keeps no pointer to a dead list. The comparison leaves the
// console alone if another list has become active. SetCommandList calls back into SetConsole here,
// which is fine as the members still exist.
CCommandList::~CCommandList()
{
    if (m_console && m_console->GetCommandList() == this)
        m_console->SetCommandList(nullptr);
}

void CCommandList::AddBuiltIn(const char* pattern, BuiltIn builtIn)
{
    Command command;
    command.pattern = pattern;
    command.tokens.push_back(Token{1, pattern, 0});
    command.builtIn = builtIn;
    m_commands.insert(m_commands.begin(), std::move(command));
}

// The command is inserted only after the whole pattern has parsed, so a result of 0 leaves the
// list as it was. The user stored here is the key for RemoveByUser; the handler receives the one
// given to Execute instead.
int32_t CCommandList::Add(const char* pattern, CommandHandler handler, void* user)
{
    if (!pattern)
        return 0;
    Command command;
    command.pattern = pattern;
    command.handler = handler;
    command.user = user;
    const char* p = pattern;
    while (*p) {
        while (*p && IsBlank(*p))
            ++p;
        // Trailing blanks end here; without this check they would add an empty token and spoil the
        // count that Matches compares.
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsBlank(*p))
            ++p;
        const std::string text(start, p);
        Token token;
        // "<number>" is stripped to "number", while a lone "<" stays a word. Blanks split first,
        // so "<MY CLASS>" becomes the two words "<MY" and "CLASS>".
        if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
            const std::string name = text.substr(1, text.size() - 2);
            const TokenClass* found = nullptr;
            // Registered classes are tried before the built-in names, so a class called NUMBER
            // would take the place of the number placeholder.
            for (const TokenClass& tokenClass : m_classes) {
                if (SameText(tokenClass.name, name)) {
                    found = &tokenClass;
                    break;
                }
            }
            if (found) {
                token.kind = 2;
                // An id is kept rather than a pointer, because erasing from m_classes moves its
                // elements.
                token.classId = found->classId;
            } else if (SameText(name, "NUMBER")) {
                token.kind = 0;
            } else if (SameText(name, "STRING")) {
                token.kind = 3;
            } else {
                return 0;
            }
            token.text = name;
        } else {
            token.kind = 1;
            token.text = text;
        }
        command.tokens.push_back(std::move(token));
    }
    m_commands.insert(m_commands.begin(), std::move(command));
    return 1;
}

void CCommandList::RemoveByUser(void* user)
{
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        // Built-ins have a null user, so without the first test a call with null would remove HELP
        // and EXIT.
        if (it->builtIn == BuiltIn::None && it->user == user)
            it = m_commands.erase(it);
        else
            ++it;
    }
}

void CCommandList::RemoveClassesByUser(void* user)
{
    for (auto it = m_classes.begin(); it != m_classes.end();) {
        if (it->user == user)
            it = m_classes.erase(it);
        else
            ++it;
    }
}

// Splits at blanks outside quotes. The line SET "a b" -5x gives the word SET, the string a b and
// the number -5, whose text stays "-5x". A null line gives no arguments.
std::vector<CommandArgument> CCommandList::SplitLine(const char* line)
{
    std::vector<CommandArgument> arguments;
    if (!line)
        return arguments;
    const char* p = line;
    while (*p) {
        while (*p && IsBlank(*p))
            ++p;
        if (!*p)
            break;
        CommandArgument argument;
        if (*p == '"') {
            ++p;
            const char* start = p;
            // A missing closing quote lets the string run to the end of the line. Two quotes in a
            // row give an empty string argument, which still counts as one.
            while (*p && *p != '"')
                ++p;
            argument.kind = CommandArgument::kString;
            argument.text.assign(start, p);
            if (*p == '"')
                ++p;
        } else {
            const char* start = p;
            while (*p && !IsBlank(*p))
                ++p;
            argument.text.assign(start, p);
            const char first = argument.text[0];
            // A digit, or a minus followed by a digit, makes a number, so "3D" is the number 3,
            // while "-", "-x" and "+5" are words.
            const bool number = std::isdigit(static_cast<unsigned char>(first)) ||
                (first == '-' && argument.text.size() > 1 &&
                 std::isdigit(static_cast<unsigned char>(argument.text[1])));
            if (number) {
                argument.kind = CommandArgument::kNumber;
                argument.number = LeadingNumber(argument.text);
            } else {
                argument.kind = CommandArgument::kWord;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// The pointer holds only until m_classes changes. Null means that the class has been removed, and
// callers must allow for it.
const CCommandList::TokenClass* CCommandList::FindClass(int32_t classId) const
{
    for (const TokenClass& tokenClass : m_classes) {
        if (tokenClass.classId == classId)
            return &tokenClass;
    }
    return nullptr;
}

// The arguments are not const because a class match stores the value of the name in classValue,
// where the handler reads it.
bool CCommandList::Matches(const Command& command, std::vector<CommandArgument>& arguments) const
{
    if (command.tokens.size() != arguments.size())
        return false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        CommandArgument& argument = arguments[i];
        const Token& token = command.tokens[i];
        switch (argument.kind) {
        case CommandArgument::kWord:
            // A bare word also fits a string placeholder, so quotes are needed only for text that
            // has blanks or would read as a number.
            if (token.kind == 3)
                break;
            if (token.kind == 2) {
                if (const TokenClass* tokenClass = FindClass(token.classId)) {
                    bool found = false;
                    for (const auto& [name, value] : tokenClass->values) {
                        if (SameText(name, argument.text)) {
                            argument.classValue = value;
                            found = true;
                            break;
                        }
                    }
                    if (!found)
                        return false;
                    break;
                }
            }
            if (!SameText(argument.text, token.text))
                return false;
            break;
        case CommandArgument::kNumber:
            // A typed number fits nothing but <NUMBER>; a pattern word such as "3D" therefore
            // cannot be matched.
            if (token.kind != 0)
                return false;
            break;
        default:
            // Quoted text fits only <STRING>, so "HELP" typed with its quotes does not run the
            // built-in.
            if (token.kind != 3)
                return false;
            break;
        }
    }
    return true;
}

int32_t CCommandList::Execute(const char* line, void* user)
{
    std::vector<CommandArgument> arguments = SplitLine(line);
    // Also catches a null line, which must not reach the text built at the end.
    if (arguments.empty())
        return 0;
    for (const Command& command : m_commands) {
        if (!Matches(command, arguments))
            continue;
        switch (command.builtIn) {
        case BuiltIn::Help:
            Help();
            return 0;
        case BuiltIn::Exit:
            Print("Quitting...");
            SetCloseRequested(1);
            return 0;
        case BuiltIn::None:
            break;
        }
        // A command without a handler still ends the search, so its line is not reported as
        // unknown.
        if (!command.handler)
            return 0;
        // Nothing in the list is touched after this call, so a handler may add or remove commands.
        // The arguments live only until it returns.
        return command.handler(int32_t(arguments.size()), arguments.data(), user);
    }
    std::string text = "Unknown command: ";
    text += line;
    Print(text.c_str());
    return 0;
}

// Lists the commands in the order in which they are tried, rebuilt from their tokens. A class that
// has been removed is shown by the name kept in the token.
void CCommandList::Help()
{
    for (const Command& command : m_commands) {
        std::string text;
        for (const Token& token : command.tokens) {
            switch (token.kind) {
            case 0: text += "<NUMBER> "; break;
            case 3: text += "<STRING> "; break;
            case 2: {
                const TokenClass* tokenClass = FindClass(token.classId);
                text += "<" + (tokenClass ? tokenClass->name : token.text) + "> ";
                break;
            }
            default: text += token.text + " "; break;
            }
        }
        Print(text.c_str());
    }
}

void CCommandList::Print(const char* text)
{
    (m_console ? *m_console : ::GetConsole()).Print(text);
}
