#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kivora {

class WindowPrompts;
class Theme;

// A name typed in capitals: one field (focused, with `hint`), `cancel` and `ok`; Enter is
// `ok`. Completes with the text on `ok`, nothing otherwise.
QCoro::Task<std::optional<QString>> askName(WindowPrompts& prompts, const Theme& theme,
                                            QString title, QString text, QString hint,
                                            QString cancel, QString ok, QString label = QString());
// A question with `cancel` and a red `confirm` button: true only for `confirm`.
QCoro::Task<bool> askConfirmation(WindowPrompts& prompts, const Theme& theme, QString title,
                                  QString text, QString confirm);

} // namespace kivora
