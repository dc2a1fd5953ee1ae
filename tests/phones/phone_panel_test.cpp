// The phones on the console and the TV: the "PHONES" button and its labels, the claims list,
// a busy port, and the join QR code read back from the guest screen's frame.
#include "common/ui/widgets.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"
#include "phones/ui/join_qr.h"
#include "phones/ui/phones_panel.h"
#include "tests/phones/browser_script.h"
#include "tests/phones/phone_fixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace tunelot;
using namespace tunelot::phones;
using namespace tunelot::phones::testing;

namespace {

// Holds a panel built on the fixture's console. As a member of the derived class, panel_ is
// destroyed before the base's members, so the panel goes before the console whose phones it was
// given.
class PhonePanel : public PhonesFixture
{
protected:
    // Needs console_ to be set already, since it is dereferenced here; a test that replaces the
    // console must do so before calling this.
    void make_panel()
    {
        panel_ = std::make_unique<PhonesPanel>(console_->phones(),
            create_mac_button(nullptr, QStringLiteral("PHONES"), {}, QStringLiteral("#475569")));
    }
    std::unique_ptr<PhonesPanel> panel_;
};

} // namespace

TEST_F(PhonePanel, TheButtonTurnsPhonesOnAndShowsTheAddressThePhonesAndTheClaims)
{
    start();
    console_->phones().set_on(false);
    make_panel();
    QPushButton* button = panel_->button();
    EXPECT_EQ(button->text(), QStringLiteral("PHONES"));
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked()); // off at every start
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(panel_->join_label()->isHidden());

    button->click();
    ASSERT_TRUE(console_->phones().is_on());
    EXPECT_TRUE(button->isChecked());
    port_ = console_->phones().port();
    EXPECT_EQ(
        panel_->join_label()->text(), QStringLiteral("JOIN: http://127.0.0.1:%1/").arg(port_));
    EXPECT_EQ(panel_->count_label()->text(), QStringLiteral("PHONES: 0"));
    EXPECT_FALSE(panel_->join_label()->isHidden());
    // Beside it, the TV page's address for any screen in the room.
    EXPECT_EQ(panel_->tv_label()->text(), QStringLiteral("TV: http://127.0.0.1:%1/tv").arg(port_));
    EXPECT_FALSE(panel_->tv_label()->isHidden());

    Phone phone = join_phone();
    ASSERT_TRUE(phone.ws->wait_for<StateMessage>());
    EXPECT_TRUE(
        wait_until([&] { return panel_->count_label()->text() == QStringLiteral("PHONES: 1"); }));
    phone.ws->send(ClaimMessage {});
    QListWidget* claims = panel_->claims_list();
    ASSERT_TRUE(wait_until([&] { return claims->count() == 1; }));
    EXPECT_TRUE(
        claims->item(0)->text().startsWith(QStringLiteral("CLAIM #%1  ").arg(phone.card.number)));
    QSignalSpy chosen(panel_.get(), &PhonesPanel::claim_chosen);
    Q_EMIT claims->itemClicked(claims->item(0));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), GAME);
    EXPECT_EQ(chosen[0][1].toLongLong(), phone.card.number);

    // The verdict takes the claim off the list.
    console_->judge(phone.card.number);
    EXPECT_EQ(claims->count(), 0);

    button->click();
    EXPECT_FALSE(console_->phones().is_on());
    EXPECT_TRUE(panel_->join_label()->isHidden());
    EXPECT_TRUE(panel_->tv_label()->isHidden());
    EXPECT_TRUE(phone.ws->wait_for<PhonesOffMessage>());
}

TEST_F(PhonePanel, ABurstOfClaimsReachesTheListInAFewUpdates)
{
    start();
    make_panel();
    panel_->button()->setChecked(true);
    constexpr int CLAIMS = 120;
    std::vector<Phone> hall;
    for (int i = 0; i < CLAIMS; ++i)
        hall.push_back(join_phone("127.0.4." + std::to_string(1 + i)));
    QAbstractItemModel* rows = panel_->claims_list()->model();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);

    // Every phone presses BINGO! while the console is busy elsewhere (its thread handles no
    // event): the claims wait, all of them, for its next turn.
    for (Phone& phone : hall) {
        ASSERT_TRUE(phone.ws->send(ClaimMessage {}));
        ASSERT_TRUE(phone.ws->wait_for<ClaimWaitingMessage>());
    }
    ASSERT_TRUE(wait_until([&] { return panel_->claims_list()->count() == CLAIMS; }));
    QCoreApplication::processEvents();

    // In a few pieces, none of them the whole burst, each added to the list once.
    int rows_added = 0;
    for (const QList<QVariant>& insert : inserted) {
        const int count = insert[2].toInt() - insert[1].toInt() + 1;
        EXPECT_LT(count, CLAIMS);
        rows_added += count;
    }
    EXPECT_EQ(rows_added, CLAIMS);
    EXPECT_LE(inserted.size() + reset.size(), CLAIMS / 10);
    // In the order of the presses, each the claim of its phone's card.
    ASSERT_EQ(console_->phones().claims().size(), CLAIMS);
    for (int i = 0; i < CLAIMS; ++i) {
        EXPECT_EQ(console_->phones().claims()[i].number, hall[size_t(i)].card.number);
        EXPECT_EQ(panel_->claims_list()->item(i)->text(), console_->phones().claims()[i].text());
    }

    // A claim from the middle judged: its row alone goes.
    console_->judge(hall[40].card.number);
    ASSERT_EQ(panel_->claims_list()->count(), CLAIMS - 1);
    for (int i = 0; i < CLAIMS - 1; ++i)
        EXPECT_EQ(panel_->claims_list()->item(i)->text(), console_->phones().claims()[i].text());
}

TEST_F(PhonePanel, ABusyPortGivesAReadableMessageAndLeavesPhonesOff)
{
    const PortInUse taken;
    const unsigned short busy = taken.port();
    PhonesSetup setup;
    setup.bind_address = QStringLiteral("127.0.0.1");
    setup.ports = { busy };
    console_ = std::make_unique<PhoneConsole>(data_folder(), setup);
    make_panel();
    QSignalSpy failed(&console_->phones(), &PhonesController::failed);
    panel_->button()->click();
    EXPECT_FALSE(console_->phones().is_on());
    EXPECT_FALSE(panel_->button()->isChecked());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(),
        QStringLiteral("Phones could not be turned on. Port %1 is in use by another program.")
            .arg(busy));
    EXPECT_FALSE(panel_->error_label()->isHidden());
    EXPECT_EQ(panel_->error_label()->text(), failed[0][0].toString());
}

TEST_F(PhonePanel, TheJoinCodeOnTheGuestScreenReadsBackAsTheJoinAddress)
{
    start();
    PhonesController& phones = console_->phones();
    const QString url = phones.join_url();
    ASSERT_FALSE(phones.join_qr().isNull());
    EXPECT_EQ(phones.join_qr().size(), QSize(150, 150));
    EXPECT_EQ(read_qr(phones.join_qr(), home_.path() + QStringLiteral("/qr.png")), url);

    // The guest screen's frame at 1280 x 720, the code where the QR picture goes.
    GuestState state;
    state.width = 1280;
    state.height = 720;
    state.current_game_mode = QStringLiteral("SINGLE BINGO");
    state.played_history = { HistoryEntry { 1, QStringLiteral("Some Song") } };
    state.join_qr = phones.join_qr();
    state.join_text = url.mid(7).chopped(1); // the short address
    FrameComposer composer;
    const FrameItems fixed = composer.compose_static(state);
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    FramePainter().paint_frame(painter, composer.compose_content(state), fixed, frame.rect());
    painter.end();
    EXPECT_EQ(read_qr(frame, home_.path() + QStringLiteral("/qr.png")), url);
    const auto text = std::find_if(fixed.begin(), fixed.end(),
        [&](const FrameItem& item) { return item.text == state.join_text; });
    ASSERT_NE(text, fixed.end());
    EXPECT_LE(text->rect.bottom(), 720 - 20 - 150);

    // Phones off: the described QR picture and nothing else, as before.
    GuestState off = state;
    off.join_qr = QImage();
    off.join_text.clear();
    off.qr = QImage(150, 150, QImage::Format_RGB32);
    const FrameItems described = composer.compose_static(off);
    ASSERT_EQ(described.size(), 3u);
    EXPECT_EQ(described.back().kind, GuestItemKind::picture);
    EXPECT_EQ(described.back().rect, QRectF(1280 - 20 - 150, 720 - 20 - 150, 150, 150));
}

TEST(JoinQr, EncodesAnyJoinAddress)
{
    QTemporaryDir folder;
    for (const char* url : { "http://192.168.1.20:8765/", "http://[fd00:1234:5678::9abc]:8769/",
             "http://10.255.255.254:65535/" }) {
        const QImage image = join_qr_image(QString::fromLatin1(url));
        ASSERT_FALSE(image.isNull()) << url;
        EXPECT_EQ(
            read_qr(image, folder.path() + QStringLiteral("/qr.png")), QString::fromLatin1(url));
    }
    // The loop has just encoded this same address with the default, so the null image comes from
    // the second argument alone.
    EXPECT_TRUE(join_qr_image(QStringLiteral("http://192.168.1.20:8765/"), 20).isNull());
}
