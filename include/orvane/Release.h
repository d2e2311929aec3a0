#ifndef ORVANE_RELEASE_H
#define ORVANE_RELEASE_H

// Framework release that this core implements; plug-ins must declare the same
// major.minor in orvaneRelease().
#define ORVANE_MM_RELEASE "4.8"
#define ORVANE_RELEASE "4.8.0"

#endif
