#pragma once
// The AI assistant's state, one for the whole run (kept in qm::App as `assistant`): the chat
// window's flags, the transcript, the conversation with its account and tools, the question
// being answered and a tool turn waiting for the teacher's word. The running request is the
// program's `assistantJob` slot. No ImGui.

#include "ai/ai_account.h"
#include "ai/ai_conversation.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qm {

/// One line of the assistant's transcript.
struct AssistantLine {
    enum Kind : int {
        kQuestion = 0, // the teacher's question
        kAnswer = 1,   // the AI's answer
        kStep = 2,     // a tool step; ok when the tool worked
        kNote = 3,
        kError = 4,
    };
    int kind = kNote;
    std::string text;
    bool ok = true;
};

struct AssistantState {
    bool open = false;                    // the "AI assistant" window is shown
    bool focusAsk = false;                // the ask field takes the keyboard focus next frame
    bool scrollToEnd = false;             // the conversation scrolls to its end next frame
    bool placed = false;                  // the window has been brought to the front since opening
    std::string account;                  // the chosen account's name; empty for none
    std::vector<AssistantLine> transcript; // oldest first
    std::shared_ptr<ai::Conversation> conversation; // none between conversations
    std::string draft;                    // the ask field
    std::string question;                 // the last question asked (names the undo steps)
    bool questionChanged = false;         // a tool of the current question changed something
    bool questionStepMade = false;        // the question's changes have made an undo step
    ai::Usage tokens;                     // tokens of the current conversation
    std::vector<std::string> toolPrefixes; // the panel key of the next conversation; empty: no limit
    std::vector<std::string> conversationPrefixes; // the ones the conversation was made with
    // The access level the conversation was made with: a turn never runs above it, so nothing
    // a tool does can raise what the AI may do.
    int conversationLevel = 0;

    // A tool turn under way: the reply's calls, the results so far and the next call to run.
    // It waits while the teacher is asked about a call that reaches files, macros, scripts or
    // plug-ins.
    std::vector<ai::ToolCall> turnCalls;
    std::vector<ai::ToolResult> turnResults;
    size_t turnNext = 0;
    bool turnChanged = false;             // a call of this turn changed something
    bool confirming = false;              // the confirmation popup waits for the teacher
    bool confirmed = false;               // the teacher allowed the next call to run
    std::string confirmText;              // what it asks: the command and its settings
};

}
