#pragma once

// The boundary between the program on the command line and its window module
// (talvorw-window.so). Searching, exporting and the other modes that open no window run
// with the core library alone; the GUI toolkit, its widgets and print support are loaded
// only with this module, when a window opens or a chart is drawn. The two sides are built
// together, so plain C types are the whole contract.

extern "C" {

struct TalvorwWindowRequest {
    // The page whose chart is drawn, as written on the command line (UTF-8); null to
    // open the notebook's windows instead.
    const char *chartNote;
    // The chart's file, an absolute path (UTF-8); null when none was given.
    const char *chartOutput;
    // A3 or A4 as written on the command line (UTF-8).
    const char *chartPaper;
    // Started from the desktop menu: the notebook folder is the program's own, so a folder
    // holding other files needs no question.
    int fromDesktop;
    // Serve the notebook to phones without windows (talvorw --serve) instead; the listen
    // address, certificate and key as given (UTF-8, empty when not), the port 0 when not given.
    int serve;
    const char *serveListen;
    int servePort;
    const char *serveCertificate;
    const char *serveKey;
    int servePlainHttp;
};

// Runs in the notebook directory (the current one) and returns the exit status. `argc`
// must live as long as the process: the toolkit keeps it.
typedef int (*TalvorwWindowMain)(int *argc, char **argv, const struct TalvorwWindowRequest *request);
}

#define TALVORW_WINDOW_MAIN "talvorw_window_main"
