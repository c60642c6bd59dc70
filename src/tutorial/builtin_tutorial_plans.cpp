// The tutorial plans carried in the program, each a plan's JSON text. Their steps name the
// controls of the main screen as the map of on-screen controls names them, and follow the
// chapters of the built-in run each names as its recorded run, one chapter a step.

#include "tutorial/tutorial_plan.h"

namespace qm {

namespace {

// Follows the built-in run "tour": its set-up selects the first pupil, Amara Adeyemi.
const char* const kTourPlan = R"json({
  "id": "tour",
  "title": "A tour of the window",
  "level": "beginner",
  "description": "The pupils, the page, writing, undo and the toolbar: the main window in four short steps.",
  "goal": "The viewer knows where the pupils, the report page, undo and the toolbar are, and has written a sentence into a report.",
  "fallbackRun": "tour",
  "steps": [
    {
      "title": "The pupils",
      "aim": "Show the list of pupils on the left and choose Amara Adeyemi, the first pupil, by clicking her name; point out the arrows that go to the next and the previous pupil.",
      "shot": "panel:Pupils",
      "teach": ["window:Pupils", "Pupils/Adeyemi, Amara", "Pupils/next", "Pupils/prev"],
      "check": {"command": "info.pupil", "contains": "Amara"},
      "instruction": "The pupils of your class are listed on the left. Click Amara Adeyemi's name to open her report.",
      "hint": "Find Adeyemi, Amara in the list on the left and click it.",
      "expect": ["Pupils/Adeyemi, Amara"]
    },
    {
      "title": "Writing on the page",
      "aim": "Click into the English section of the report, go to the end of its text with Ctrl+End and type the sentence She reads every evening.",
      "shot": "auto",
      "teach": ["window:Report", "Report/section:English", "Ctrl+End", "typing"],
      "check": {"command": "info.report", "args": {"section": "2"}, "contains": "reads every evening"},
      "instruction": "The report is in the middle, laid out as it will be printed. Click into the English box, press Ctrl+End to go to the end of its text, and type: She reads every evening.",
      "hint": "Click anywhere in the English box, press Ctrl+End, then type the sentence.",
      "expect": ["Report/section:English"]
    },
    {
      "title": "Changing your mind",
      "aim": "Show the Undo and Redo buttons above the report, then click Undo to take back the sentence just typed.",
      "shot": "auto",
      "teach": ["Report/undo", "Report/redo", "Ctrl+Z", "Ctrl+Y"],
      "instruction": "Changed your mind? Click Undo, above the report, to take back what you typed. Redo puts it back.",
      "hint": "Undo is just above the report page; Ctrl+Z does the same.",
      "expect": ["Report/undo"]
    },
    {
      "title": "The toolbar",
      "aim": "Show the toolbar along the top: the Manager, Save and Print, then Help, where the other tutorials are.",
      "shot": "wide",
      "teach": ["toolbar/Manager", "toolbar/Save", "toolbar/Print", "toolbar/Help"],
      "instruction": "Along the top are the Manager, Save and Print. Click Help: its Tutorials menu has more tutorials.",
      "hint": "Help is on the toolbar along the top of the window.",
      "expect": ["toolbar/Help"]
    }
  ]
}
)json";

}

const std::vector<BuiltinTutorialPlan>& BuiltinTutorialPlans()
{
    static const std::vector<BuiltinTutorialPlan> plans = {
        { "tour", "A tour of the window", kTourPlan },
    };
    return plans;
}

}
