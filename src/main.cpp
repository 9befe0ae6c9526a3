#include "shared/app/error_hooks.h"
#include "shared/startup/program_start.h"
#include "views/Auth/login_page.h"

int main(int argc, char *argv[])
{
    // Its notify hands an escaped failure to the error hook.
    QuenfoldApplication app(argc, argv);
    return runProgram([] { return new LoginPage; });
}
