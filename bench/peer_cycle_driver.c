// Driver of bench/peer_cycle.sh: one process that refreshes the same `echo x` block in a
// running `tiloma --terminal` and in a running i3blocks, and spawns a bare `sh -c 'echo x'`,
// round by round and interleaved, so that all three meet the same machine.
//
// Usage: peer_cycle_driver TILOMA I3BLOCKS I3BLOCKS_CONFIG REFRESHES ROUNDS
// tiloma is refreshed by the line "6" (refresh now) on its standard input; i3blocks by the
// block's signal (signal=10: SIGRTMIN+10). A refresh ends when the new title line arrives.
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

struct peer {
  pid_t pid;
  int in;   // its standard input (tiloma's commands), -1 for i3blocks
  int out;  // its standard output
  char buffer[65536];
  size_t held;
};

static void start(struct peer* p, char* const argv[], int with_input) {
  int out[2], in[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || (with_input && pipe2(in, O_CLOEXEC) != 0))
    die("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_input)
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (posix_spawn(&p->pid, argv[0], &actions, NULL, argv, environ) != 0)
    die(argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (with_input)
    close(in[0]);
  p->in = in[1];
  p->out = out[0];
  p->held = 0;
}

// Blocks until one whole line has arrived; the line itself is not kept.
static void read_line(struct peer* p) {
  for (;;) {
    char* newline = memchr(p->buffer, '\n', p->held);
    if (newline) {
      size_t used = (size_t)(newline - p->buffer) + 1;
      memmove(p->buffer, newline + 1, p->held - used);
      p->held -= used;
      return;
    }
    ssize_t got = read(p->out, p->buffer + p->held, sizeof p->buffer - p->held);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      fprintf(stderr, "peer %d ended its output\n", (int)p->pid);
      exit(1);
    }
    p->held += (size_t)got;
  }
}

static double cpu_ms(pid_t pid) {  // user + system of the process itself, children excluded
  char path[64], text[4096];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f)
    return 0;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  char* rest = strrchr(text, ')');
  unsigned long utime = 0, stime = 0;
  // After ")": state(3) ppid ... utime is field 14, stime field 15.
  sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return (double)(utime + stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

static double refresh_tiloma(struct peer* p, int n) {
  double t0 = now_us();
  for (int i = 0; i < n; ++i) {
    if (write(p->in, "6\n", 2) != 2)
      die("write");
    read_line(p);
  }
  return (now_us() - t0) / n;
}

static double refresh_i3blocks(struct peer* p, int n) {
  double t0 = now_us();
  for (int i = 0; i < n; ++i) {
    kill(p->pid, SIGRTMIN + 10);
    read_line(p);
  }
  return (now_us() - t0) / n;
}

static double bare_spawn(int n) {
  char* argv[] = {"/bin/sh", "-c", "echo x", NULL};
  char buffer[64];
  double t0 = now_us();
  for (int i = 0; i < n; ++i) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
      die("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0)
      die("sh");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
  }
  return (now_us() - t0) / n;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s TILOMA I3BLOCKS CONFIG REFRESHES ROUNDS\n", argv[0]);
    return 2;
  }
  int n = atoi(argv[4]), rounds = atoi(argv[5]);
  if (n <= 0 || rounds <= 0 || rounds > 99)
    return 2;
  struct peer tiloma, i3blocks;
  char* tiloma_argv[] = {argv[1], "--terminal", NULL};
  char* i3blocks_argv[] = {argv[2], "-c", argv[3], NULL};
  start(&tiloma, tiloma_argv, 1);
  start(&i3blocks, i3blocks_argv, 0);
  read_line(&tiloma);  // "Starting..."
  read_line(&tiloma);  // the first result
  for (int i = 0; i < 4; ++i)
    read_line(&i3blocks);  // header, "[[]", the empty first bar, the first result

  double t[99], b[99], s[99];
  refresh_tiloma(&tiloma, n / 10 + 1);  // warm-up, not counted
  refresh_i3blocks(&i3blocks, n / 10 + 1);
  bare_spawn(n / 10 + 1);
  double cpu_t0 = cpu_ms(tiloma.pid), cpu_b0 = cpu_ms(i3blocks.pid);
  for (int r = 0; r < rounds; ++r) {
    // The order turns each round, so no peer always follows the same one.
    for (int k = 0; k < 3; ++k) {
      switch ((r + k) % 3) {
        case 0:
          t[r] = refresh_tiloma(&tiloma, n);
          break;
        case 1:
          b[r] = refresh_i3blocks(&i3blocks, n);
          break;
        case 2:
          s[r] = bare_spawn(n);
          break;
      }
    }
  }
  double cpu_t = (cpu_ms(tiloma.pid) - cpu_t0) * 1000.0 / (n * rounds);
  double cpu_b = (cpu_ms(i3blocks.pid) - cpu_b0) * 1000.0 / (n * rounds);
  double mt = median(t, rounds), mb = median(b, rounds), ms = median(s, rounds);
  printf("refreshes: %d a round, %d rounds, medians of the rounds\n", n, rounds);
  printf("tiloma --terminal refresh: %8.1f us   own CPU %6.1f us\n", mt, cpu_t);
  printf("i3blocks refresh:          %8.1f us   own CPU %6.1f us\n", mb, cpu_b);
  printf("bare sh -c 'echo x' spawn: %8.1f us\n", ms);
  printf("tiloma / i3blocks: %.3f   tiloma / bare sh: %.3f   own CPU tiloma / i3blocks: %.2f\n",
         mt / mb, mt / ms, cpu_b > 0 ? cpu_t / cpu_b : 0.0);

  if (write(tiloma.in, "15\n", 3) != 3)
    kill(tiloma.pid, SIGTERM);
  kill(i3blocks.pid, SIGTERM);
  waitpid(tiloma.pid, NULL, 0);
  waitpid(i3blocks.pid, NULL, 0);
  return 0;
}
