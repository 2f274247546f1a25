// driver.h - whether the GL driver can run the show. Main thread, GL context current.
#pragma once

// Initialises GLEW; true when the driver has the ARB vertex and fragment program
// extensions the show's programs need.
bool driverHasArbPrograms();
