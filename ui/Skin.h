#pragma once

class QApplication;

// The program's look: the BlueGlass style sheet and a font that has the Chinese
// captions, in design pixels.
namespace Skin {
void apply(QApplication &app);
}
