#include "app/TForm1.h"
#include "components/TApplication.h"
#include "sound/PulseSoundDevice.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TForm1 form(MakePulseSoundDevice());
    return app.Run(form);
}
