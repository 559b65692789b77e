// The program's entry: the toolkit creates the application object.
#include "app/CVelmoraApp.h"

wxIMPLEMENT_APP(CVelmoraApp);
