// Driver of bench/first_title.sh: starts `tiloma --terminal` and i3blocks with the same
// `echo x` block, in turn, round by round, and times each from the spawn to the first line
// that shows the block's text; then reads its resident and proportional sizes and ends it.
//
// Usage: first_title_driver TILOMA I3BLOCKS I3BLOCKS_CONFIG STARTS
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "driver_support.h"

extern char** environ;

struct sample {
  double us;
  long rss_kb;
  long pss_kb;
};

// The value of `key` (e.g. "VmRSS:") in a /proc file of `pid`, in kB.
static long proc_kb(pid_t pid, const char* file, const char* key) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
  FILE* f = fopen(path, "r");
  if (!f)
    return -1;
  long value = -1;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, key, strlen(key)) == 0) {
      value = strtol(line + strlen(key), NULL, 10);
      break;
    }
  }
  fclose(f);
  return value;
}

// One start: spawn, read until a line holds `marker`, measure, end the process.
static struct sample start_once(char* const argv[], const char* marker) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    die("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid;
  double t0 = now_us();
  if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0)
    die(argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[65536];
  size_t held = 0;
  struct sample s = {0, 0, 0};
  for (;;) {
    ssize_t n = read(out[0], buffer + held, sizeof buffer - 1 - held);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      fprintf(stderr, "%s ended before showing %s\n", argv[0], marker);
      exit(1);
    }
    held += (size_t)n;
    buffer[held] = '\0';
    char* line_end = strrchr(buffer, '\n');
    if (line_end && strstr(buffer, marker) && strstr(buffer, marker) < line_end)
      break;
    if (held == sizeof buffer - 1)
      held = 0;
  }
  s.us = now_us() - t0;
  s.rss_kb = proc_kb(pid, "status", "VmRSS:");
  s.pss_kb = proc_kb(pid, "smaps_rollup", "Pss:");
  kill(pid, SIGKILL);
  while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
  }
  close(out[0]);
  return s;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s TILOMA I3BLOCKS I3BLOCKS_CONFIG STARTS\n", argv[0]);
    return 2;
  }
  int starts = atoi(argv[4]);
  if (starts < 1)
    starts = 1;
  char* tiloma[] = {argv[1], "--terminal", NULL};
  char* i3blocks[] = {argv[2], "-c", argv[3], NULL};
  double* t_us = calloc((size_t)starts, sizeof(double));
  double* b_us = calloc((size_t)starts, sizeof(double));
  double* ratio = calloc((size_t)starts, sizeof(double));
  double t_rss = 0, t_pss = 0, b_rss = 0, b_pss = 0;
  start_once(tiloma, "\nx\n");  // warm the page cache for both
  start_once(i3blocks, "\"full_text\":\"x\"");
  for (int i = 0; i < starts; ++i) {
    // The order turns each round, so neither always meets the other's aftermath.
    struct sample t, b;
    if (i % 2 == 0) {
      t = start_once(tiloma, "\nx\n");
      b = start_once(i3blocks, "\"full_text\":\"x\"");
    } else {
      b = start_once(i3blocks, "\"full_text\":\"x\"");
      t = start_once(tiloma, "\nx\n");
    }
    t_us[i] = t.us;
    b_us[i] = b.us;
    ratio[i] = t.us / b.us;
    t_rss += (double)t.rss_kb;
    t_pss += (double)t.pss_kb;
    b_rss += (double)b.rss_kb;
    b_pss += (double)b.pss_kb;
  }
  printf("starts: %d each, interleaved, medians\n", starts);
  printf("tiloma --terminal, start to first title: %8.1f us   VmRSS %5.0f kB   Pss %5.0f kB\n",
         median(t_us, starts), t_rss / starts, t_pss / starts);
  printf("i3blocks, start to first block line:     %8.1f us   VmRSS %5.0f kB   Pss %5.0f kB\n",
         median(b_us, starts), b_rss / starts, b_pss / starts);
  printf("tiloma / i3blocks: %.3f (median of the pairs' ratios)\n", median(ratio, starts));
  return 0;
}
