#include "voice/caption_voice.h"

#include "app/app.h"

namespace qm {

namespace tts {

bool FindCaptionClip(const CaptionVoice& voice, const std::string& text, audio::Wave& out)
{
    if (!voice.work)
        return true;
    std::lock_guard<std::mutex> hold(voice.work->lock);
    auto found = voice.work->clips.find(text);
    if (found == voice.work->clips.end())
        return false;
    out.rate = found->second.rate;
    out.samples = found->second.samples;
    return true;
}

}

void App::StartVoiceWork(const TutorialRun& run, const std::string& voice)
{
    (void)run;
    StopVoice();
    captionVoice = CaptionVoice();
    const std::string& chosen = voice.empty() ? settings.tutorial_voice : voice;
    if (chosen == "off")
        return;
    // FIXME: the voices list, the voice's id and speed, and the clip workers come with the
    // voices; until then the captions are shown without a voice.
}

void App::StopVoice()
{
    if (captionVoice.work)
        captionVoice.work->cancel.exchange(true);
    captionVoice.work.reset();
    // FIXME: the sound playing stops here once sounds are played.
    captionVoice.on = false;
}

bool App::VoiceReady()
{
    if (!captionVoice.on || !captionVoice.work)
        return true;
    std::lock_guard<std::mutex> hold(captionVoice.work->lock);
    return captionVoice.work->made >= captionVoice.work->wanted;
}

}
