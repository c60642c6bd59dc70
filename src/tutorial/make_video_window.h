#pragma once
// The Make a video window (App::DrawMakeVideoWindow, make_video_window.cpp): its tables and
// the pieces of it that tests read without drawing.

#include "commands/command.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/video_state.h"
#include "voice/voice_id.h"

#include <string>
#include <vector>

namespace qm {

/// One row of a choice's table: the label shown, and the setting sent to tutorial.video.
struct VideoChoice {
    std::string label;
    std::string setting;
};

[[nodiscard]] const std::vector<VideoChoice>& VideoSizeChoices();
[[nodiscard]] const std::vector<VideoChoice>& VideoRateChoices();
[[nodiscard]] const std::vector<VideoChoice>& VideoCaptionChoices();

/// The licence note shown under the voice for the voice id in effect: the offline catalogue's
/// credit for a Piper or Kokoro voice, the service's terms for a cloud voice; empty for the
/// computer's own voices and for none ("off" or empty).
[[nodiscard]] std::string VoiceLicenceNote(const std::string& voiceId);

/// tutorial.video's settings for the window's choices and the chosen entry of the run list.
[[nodiscard]] cmd::SettingMap MakeVideoSettings(const MakeVideoChoices& choices, const TutorialListEntry& entry,
    const std::vector<tts::Voice>& voices);

}
