#pragma once
// The caption voice's commands (tutorial.voices, tutorial.say) and the Voice submenu of Help >
// Tutorials: the pieces of both that are plain functions of the voice list, so that menus,
// commands and their tests read one rule.

#include "voice/voice_id.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::tts {

/// One speed the Voice menu offers.
struct VoiceSpeed {
    const char* label;
    int percent;
};
/// "Slower" 80, "Normal speed" 100, "Faster" 125, in that order.
[[nodiscard]] const std::array<VoiceSpeed, 3>& VoiceSpeeds();

/// A run of consecutive voices of the list with the same group label.
struct VoiceGroup {
    std::string label;
    size_t first = 0;  // index of its first voice in the list
    size_t count = 0;
    bool submenu = false; // more than 12: a submenu "label (count voices)"
    bool heading = false; // otherwise a disabled heading, except for the computer's own voices
};

/// More voices than this in one run make a submenu of their own.
inline constexpr size_t kVoiceGroupMenuAbove = 12;

/// The group a voice is listed under: the computer's own voices' name, "Downloaded" for an
/// offline voice, the account's name for a cloud voice.
[[nodiscard]] std::string VoiceGroupLabel(const Voice& voice);

/// The list's runs in order.
[[nodiscard]] std::vector<VoiceGroup> VoiceGroups(const std::vector<Voice>& voices);

/// A submenu's title: the label, " (", the count and " voices)".
[[nodiscard]] std::string VoiceGroupMenuTitle(const VoiceGroup& group);

/// A voice's menu label: its name, "  (" language ")" when it has one, "##" and its id.
[[nodiscard]] std::string VoiceItemLabel(const Voice& voice);
/// The same into `label` (emptied first), so that a menu drawn every frame reuses one buffer.
void AppendVoiceItemLabel(const Voice& voice, std::string& label);

/// How many times the voices list (App::ListVoices) has been built afresh in this process, so
/// that what is worked out from it can be kept until it changes. UI thread.
[[nodiscard]] std::uint64_t VoiceListGeneration();

/// tutorial.voices' answer: a line per voice (name, " (" language ")" when it has one, a tab,
/// the id), or "No voices are installed." for none.
[[nodiscard]] std::string VoiceListText(const std::vector<Voice>& voices);

/// The sentence a voice's sample says when it is chosen, and the one the voices window's Try says.
inline constexpr const char* kChosenVoiceSample = "This is how tutorials will sound.";
inline constexpr const char* kTryVoiceSample = "Hello! This is how tutorials will sound with this voice.";

}
