/*
 * Entry point that runs the application with the command line.
 */
#include "app/OrvaneApp.h"

int main(int argc, char** argv) { return naru::app::COrvaneApp().Run(argc, argv); }
