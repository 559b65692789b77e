// The program's entry: the toolkit creates the application object.
#include "app/main/CVelmoraApp.h"

wxIMPLEMENT_APP(CVelmoraApp);
