#include "app/TForm1.h"
#include "components/PulseSoundDevice.h"
#include "components/TApplication.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    Application->SetTitle(QStringLiteral("Настройщик гитары"));
    TForm1 form(MakePulseSoundDevice());
    return app.Run(form);
}
