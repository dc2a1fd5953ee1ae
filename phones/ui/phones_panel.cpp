/*
 * Shows the phones' state in the console: an on/off button, the join and TV addresses, the phone
 * count, the last error and the list of waiting claims. The button drives
 * PhonesController::set_on, and what comes back arrives as the controller's signals, which refresh
 * the labels and the list. The controller's claim list is the one truth: row i mirrors claim i,
 * and the rows are patched where that is cheap and rebuilt where they no longer match. A click on
 * a row only passes its claim on, and the row stays until the controller drops the claim.
 */
#include "phones/ui/phones_panel.h"

#include "phones/ui/phones_controller.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelot::phones {

namespace {

// Game and number together identify a row's claim, both for a click and when rows are compared
// with the controller's list.
constexpr int GAME_ROLE = Qt::UserRole;
constexpr int NUMBER_ROLE = Qt::UserRole + 1;

QLabel* panel_label(QWidget* parent, const QString& name, const QString& colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace

PhonesPanel::PhonesPanel(PhonesController& controller, QPushButton* button, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , button_(button)
    , join_(panel_label(this, QStringLiteral("phones_join"), QStringLiteral("white")))
    , tv_(panel_label(this, QStringLiteral("phones_tv"), QStringLiteral("white")))
    , count_(panel_label(this, QStringLiteral("phones_count"), QStringLiteral("white")))
    , error_(panel_label(this, QStringLiteral("phones_error"), QStringLiteral("#f87171")))
    , claims_(new QListWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // From here the panel is the button's parent and deletes it with itself; the pointer must not
    // be null.
    button_->setParent(this);
    button_->setCheckable(true);
    button_->setChecked(false);
    // The flat look stays; on, the button turns green.
    button_->setStyleSheet(button_->styleSheet()
        + QStringLiteral("QPushButton:checked { background-color: #16a34a; }"));
    column->addWidget(button_);
    column->addWidget(join_);
    column->addWidget(tv_);
    column->addWidget(count_);
    column->addWidget(error_);
    claims_->setObjectName(QStringLiteral("phones_claims"));
    claims_->setAccessibleName(QStringLiteral("Phone claims"));
    claims_->setFocusPolicy(Qt::NoFocus);
    claims_->setMaximumHeight(90);
    // Every row is one line: the list lays out a hall's claims without measuring each.
    claims_->setUniformItemSizes(true);
    claims_->hide();
    column->addWidget(claims_);

    connect(button_, &QPushButton::toggled, this, [this](bool on) {
        // Hidden before the call, because set_on emits `failed` while it runs and that handler
        // shows the label again.
        error_->hide();
        if (controller_.set_on(on) != true || controller_.is_on() != on) {
            // A failed start puts the button back to unchecked. Without the blocker that would
            // fire toggled again, and the nested call would hide the error just shown.
            const QSignalBlocker block(button_);
            button_->setChecked(controller_.is_on());
        }
    });
    connect(&controller_, &PhonesController::failed, this, [this](const QString& message) {
        error_->setText(message);
        error_->show();
    });
    connect(&controller_, &PhonesController::running_changed, this, &PhonesPanel::show_running);
    connect(
        &controller_, &PhonesController::join_address_changed, this, [this](const QString& url) {
            join_->setText(QStringLiteral("JOIN: ") + url);
            // The controller stores the new join address before it emits, so tv_url() already
            // matches `url`.
            tv_->setText(QStringLiteral("TV: ") + controller_.tv_url());
        });
    connect(&controller_, &PhonesController::phones_count_changed, this,
        [this](int n) { count_->setText(QStringLiteral("PHONES: %1").arg(n)); });
    connect(&controller_, &PhonesController::claims_changed, this, &PhonesPanel::show_claims);
    connect(&controller_, &PhonesController::claims_added, this, &PhonesPanel::add_claims);
    connect(claims_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        Q_EMIT claim_chosen(item->data(GAME_ROLE).toString(), item->data(NUMBER_ROLE).toLongLong());
    });
}

void PhonesPanel::show_running(bool on)
{
    {
        const QSignalBlocker block(button_);
        button_->setChecked(on);
    }
    join_->setText(QStringLiteral("JOIN: ") + controller_.join_url());
    // Any screen in the room (a smart TV, a projector's laptop) opens the guest screen there.
    tv_->setText(QStringLiteral("TV: ") + controller_.tv_url());
    count_->setText(QStringLiteral("PHONES: %1").arg(controller_.phones()));
    join_->setVisible(on);
    tv_->setVisible(on);
    count_->setVisible(on);
    show_claims();
}

void PhonesPanel::show_claims()
{
    const QList<PhoneClaim>& claims = controller_.claims();
    // One claim judged: its row goes, the others stay as they are.
    if (claims_->count() == claims.size() + 1) {
        // Finds the first row that differs. With rows 5, 9, 12 and claims 5, 12 it stops at row 1;
        // if the last row went, it stops at claims.size(), which is that row.
        int gone = 0;
        while (gone < claims.size() && shows(gone, claims[gone]))
            ++gone;
        // takeItem hands the row over to the caller, hence the delete.
        delete claims_->takeItem(gone);
        // One row too many does not prove that a single claim left, so the rows after the gap are
        // compared too; any mismatch falls through to the full rebuild.
        bool same = true;
        for (int row = gone; same && row < claims.size(); ++row)
            same = shows(row, claims[row]);
        if (same)
            return claims_->setVisible(controller_.is_on() && claims_->count() > 0);
    }
    claims_->clear();
    append_claims(0);
}

bool PhonesPanel::shows(int row, const PhoneClaim& claim) const
{
    const QListWidgetItem* item = claims_->item(row);
    return item && item->data(NUMBER_ROLE).toLongLong() == claim.number
        && item->data(GAME_ROLE).toString() == claim.game;
}

void PhonesPanel::add_claims(int count)
{
    // With 50 rows shown and 3 added, the controller must hold 53 claims, and rows 50 to 52 are
    // appended. Any other total means the rows are out of step, and the list is rebuilt.
    const int shown = claims_->count();
    // Only what came since: a burst of claims at a win adds its rows, never the whole list.
    if (shown + count != controller_.claims().size())
        return show_claims();
    append_claims(shown);
}

// The list must hold exactly `from` rows on entry, since the new rows land at the end and are then
// looked up by claim index.
void PhonesPanel::append_claims(int from)
{
    const QList<PhoneClaim>& claims = controller_.claims();
    QStringList texts;
    for (qsizetype i = from; i < claims.size(); ++i)
        texts.append(claims[i].text());
    // The rows go in together: the list lays itself out once for them.
    claims_->addItems(texts);
    for (qsizetype i = from; i < claims.size(); ++i) {
        QListWidgetItem* item = claims_->item(static_cast<int>(i));
        item->setData(GAME_ROLE, claims[i].game);
        item->setData(NUMBER_ROLE, claims[i].number);
    }
    // Claims outlive turning phones off, so a filled list is still hidden while they are off.
    claims_->setVisible(controller_.is_on() && claims_->count() > 0);
}

} // namespace tunelot::phones
