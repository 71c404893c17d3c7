// The filter's entry: one CUPS job, all of its pages, from its arguments to its exit status.
//
// Everything of the filter but the process entry lives in the library tavrin_filter_core:
//   program.h      Main
//   page_loop.h    SendRasterData (one page), ProcessBitmapLine, IsEmptyLine
//   input_stream.h InputStream, the buffered reader over a file descriptor
//   io_wait.h / fd_writer.h  waits that a cancel cuts short, and the unbuffered writer
//   page_header.h  ReadCupsHeader, ParseSettings, CupsPageHeader, PrinterSettings
//   command_stream.h / printer_commands.h  SendData and the command bytes
//   output_log.h   WriteOutput, OutputLevel;  job_cancel.h  jobCanceled, OnCancelKeyPress
// The commands go to standard output (fd 1) and the log to standard error (fd 2).
#pragma once

#include "input_stream.h"
#include "page_loop.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Program {

// `args` are the arguments after the program name: job-id user title copies options [file].
// Returns the exit status: 0 for a completed job, 1 for a failure or a cancelled job.
std::int32_t Main(const std::vector<std::string>& args);

} // namespace Program
