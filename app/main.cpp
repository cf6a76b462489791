/*
 * Hands the command-line arguments and SampleCourse to Main and returns its exit code.
 */
#include "app/Main.h"

#include <SampleCourse.h>

int main(int argc, char *argv[])
{
    return Main(argc, argv, SampleCourse);
}
