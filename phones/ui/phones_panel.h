// The phones' place in "4. TOOLS": the checkable "PHONES" button, the join address and the
// number of phones while they are on, and the claims waiting, oldest first; a click on a claim
// asks for its card to be verified.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace tunelot::phones {

class PhonesController;
struct PhoneClaim;

class PhonesPanel : public QWidget
{
    Q_OBJECT

public:
    // `button` is the console's own flat button reading "PHONES"; the panel makes it
    // checkable (off at every start) and places it first.
    PhonesPanel(PhonesController& controller, QPushButton* button, QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }
    QLabel* join_label() const { return join_; }
    QLabel* tv_label() const { return tv_; }
    QLabel* count_label() const { return count_; }
    QLabel* error_label() const { return error_; }
    QListWidget* claims_list() const { return claims_; }

Q_SIGNALS:
    // The host chose a waiting claim: the verification should open with this number entered.
    void claim_chosen(const QString& game, long long number);

private:
    void show_running(bool on);
    void show_claims();
    void add_claims(int count);
    void append_claims(int from);
    bool shows(int row, const PhoneClaim& claim) const;

    PhonesController& controller_;
    QPushButton* button_;
    QLabel* join_;
    QLabel* tv_;
    QLabel* count_;
    QLabel* error_;
    QListWidget* claims_;
};

} // namespace tunelot::phones
