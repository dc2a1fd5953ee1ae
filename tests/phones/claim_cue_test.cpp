// The host's cue of a claim from a phone: the program's own cue sound on the real mixer (the
// dummy audio driver plays in real time) and the window's alert hint, once for a burst, never
// over the win sound.
#include "phones/ui/claim_cue.h"
#include "playback/audio.h"
#include "tests/phones/phone_fixture.h"
#include "tests/playback/loudness_signals.h"

#include <QWidget>
#include <SDL_mixer.h>
#include <cmath>

using namespace tunelot;
using namespace tunelot::phones;
using namespace tunelot::phones::testing;

namespace {

class PhonesCue : public PhonesFixture
{ };

// A short tone standing for the win sound, so that the test need not wait out the chime.
std::unique_ptr<SoundEffect> short_win_sound(const QString& path)
{
    std::vector<std::int16_t> samples;
    for (int i = 0; i < tunelot::testing::SIGNAL_RATE / 5; ++i) {
        const auto v = std::int16_t(8000 * std::sin(i * 0.06));
        samples.insert(samples.end(), { v, v });
    }
    if (!tunelot::testing::write_wav(path, samples))
        return nullptr;
    return SoundEffect::load(path);
}

} // namespace

TEST_F(PhonesCue, AClaimSoundsTheCueAndFlagsTheWindowOnceForABurstNeverOverTheWin)
{
    start();
    QString error;
    const std::unique_ptr<AudioDevice> device = AudioDevice::open(&error);
    ASSERT_TRUE(device) << error.toStdString();
    const std::unique_ptr<SoundEffect> cue
        = SoundEffect::load(QStringLiteral(TUNELOT_SOURCE_DIR "/resources/claim.wav"), &error);
    ASSERT_TRUE(cue) << error.toStdString();
    const std::unique_ptr<SoundEffect> win = short_win_sound(home_.filePath("win.wav"));
    ASSERT_TRUE(win);
    QWidget window;
    int alerts = 0;
    ClaimCue claim_cue(console_->phones(), &window, cue.get(), win.get(), [&] { ++alerts; });
    PhonesController& phones = console_->phones();

    // The win sound rings: a claim flags the window, and no cue sounds over the win.
    Phone first = join_phone("127.0.5.1");
    ASSERT_TRUE(win->play_once());
    ASSERT_TRUE(first.ws->send(ClaimMessage {}));
    ASSERT_TRUE(wait_until([&] { return phones.claims().size() == 1; }));
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(cue->playing());

    // Once it has ended: a burst of claims, more than one batch of them, is one cue.
    ASSERT_TRUE(wait_until([&] { return !win->playing(); }, 2s));
    std::vector<Phone> hall;
    for (int i = 0; i < 80; ++i)
        hall.push_back(join_phone("127.0.6." + std::to_string(1 + i)));
    for (Phone& phone : hall) {
        ASSERT_TRUE(phone.ws->send(ClaimMessage {}));
        ASSERT_TRUE(phone.ws->wait_for<ClaimWaitingMessage>());
    }
    ASSERT_TRUE(wait_until([&] { return phones.claims().size() == 81; }));
    EXPECT_TRUE(cue->playing());
    EXPECT_EQ(Mix_Playing(-1), 1) << "one cue, on one channel";
    EXPECT_GE(alerts, 2);
}
