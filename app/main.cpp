#include "app/CommandLine.h"
#include "app/TForm1.h"
#include "components/TApplication.h"
#include "sound/PulseSoundDevice.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before the application object exists, so no display is needed.
    if (const auto text = InfoRequested(argc, argv)) {
        return std::fputs(text->c_str(), stdout) < 0 ? 1 : 0;
    }
    TApplication app(argc, argv);
    TForm1 form(MakePulseSoundDevice());
    return app.Run(form);
}
