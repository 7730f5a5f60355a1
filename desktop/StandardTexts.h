#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of message boxes, the file and folder dialogs, the
// progress dialog) in Chinese, as the program's own are, whatever the desktop's locale.
// Without Qt's translations installed they stay as Qt has them; a warning says so.
namespace StandardTexts {
void useChinese(QCoreApplication &app);
}
