#pragma once
// CCommandList: the text commands of one debug console. A command is a
// pattern of words and typed placeholders ("<NUMBER>", "<STRING>", or the
// name of a token class) with a handler; a typed line is split into
// arguments and the newest registered pattern that the arguments match is
// called. "HELP" and "EXIT" are built in and tried last.
#include <cstdint>
#include <string>
#include <vector>

class CConsole;

// A typed argument.
struct CommandArgument {
    enum Kind : int32_t { kNumber = 0, kWord = 1, kString = 3 };
    int32_t kind = kWord;
    std::string text;
    int32_t classValue = 0;   // the value of the token-class name the word matched
    int32_t number = 0;       // kind kNumber
};

// A handler gets the arguments and the user given to Execute (the running
// component); its result is Execute's result.
using CommandHandler = int32_t (*)(int32_t count, const CommandArgument* arguments, void* user);

class CCommandList {
public:
    CCommandList();
    ~CCommandList();
    CCommandList(const CCommandList&) = delete;
    CCommandList& operator=(const CCommandList&) = delete;

    // 1, or 0 when the pattern names a placeholder that is neither NUMBER,
    // STRING nor a registered token class.
    int32_t Add(const char* pattern, CommandHandler handler, void* user);
    void RemoveByUser(void* user);
    void RemoveClassesByUser(void* user);
    // The handler's result; 0 for an empty line or one that matches nothing
    // (which prints "Unknown command: <line>").
    int32_t Execute(const char* line, void* user);

    // The console whose active list this is (set by CConsole::SetCommandList).
    CConsole* GetConsole() const { return m_console; }
    void SetConsole(CConsole* console) { m_console = console; }

    // Splits a typed line into arguments (quoted strings, numbers, words).
    static std::vector<CommandArgument> SplitLine(const char* line);

private:
    struct Token {
        int32_t kind = 1;     // 0 number placeholder, 1 word, 2 token class, 3 string placeholder
        std::string text;     // the word, or the placeholder's name
        int32_t classId = 0;  // kind 2
    };
    struct TokenClass {
        std::string name;
        std::vector<std::pair<std::string, int32_t>> values;
        int32_t classId = 0;
        void* user = nullptr;
    };
    enum class BuiltIn { None, Help, Exit };
    struct Command {
        std::string pattern;
        std::vector<Token> tokens;
        CommandHandler handler = nullptr;
        BuiltIn builtIn = BuiltIn::None;
        void* user = nullptr;
    };

    bool Matches(const Command& command, std::vector<CommandArgument>& arguments) const;
    const TokenClass* FindClass(int32_t classId) const;
    void Help();
    void Print(const char* text);
    void AddBuiltIn(const char* pattern, BuiltIn builtIn);

    std::vector<Command> m_commands;  // newest first
    std::vector<TokenClass> m_classes;
    CConsole* m_console = nullptr;
};
