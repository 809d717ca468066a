// ncurses_peer: the byte benchmarks' comparison program, the same screens drawn by ncurses.
/* ncurses_peer: the comparison program of the byte benchmarks. It shows the
 * screens of a screen file (bench/screen_file.h) through ncurses, as a
 * program written on ncurses would draw the same menu, boxes and prompts:
 * the first screen at start, the next one after each key, and after the
 * last screen one more key ends it (endwin).
 *
 *   ncurses_peer SCREEN_FILE
 *
 * Only what changed is written into stdscr (see draw); ncurses works out
 * what to send. Colours are palette indices, one colour pair for each
 * foreground and background, black backgrounds as the terminal's own
 * background (use_default_colors), so that ncurses may erase them on any
 * terminal; on a terminal of 8 colours the bright foregrounds are A_BOLD;
 * blinking is A_BLINK. Exit status 1 when the file cannot be read. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <locale.h>
#include <ncursesw/curses.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

enum { ROWS = 25, COLUMNS = 80, CELLS = ROWS * COLUMNS };

struct cell {
  unsigned long ch;
  int foreground, background, blink;
};

struct screen {
  int cursor_row, cursor_column, cursor_visible;
  struct cell cells[CELLS];
};

static int is_blank(unsigned long ch) { return ch == ' ' || ch == 0 || ch == 0xA0; }

static int read_screen(FILE *in, struct screen *screen) {
  if (fscanf(in, " screen %d %d %d", &screen->cursor_row, &screen->cursor_column,
             &screen->cursor_visible) != 3) {
    return 0;
  }
  for (int i = 0; i < CELLS; ++i) {
    struct cell *cell = &screen->cells[i];
    if (fscanf(in, "%lu %d %d %d", &cell->ch, &cell->foreground, &cell->background, &cell->blink) !=
        4)
      return 0;
  }
  return 1;
}

/* A blank shows only its background. */
static int looks_same(const struct cell *a, const struct cell *b) {
  if (is_blank(a->ch) && is_blank(b->ch)) return a->background == b->background;
  return a->ch == b->ch && a->foreground == b->foreground && a->background == b->background &&
         a->blink == b->blink;
}

static int bright_by_bold;

static void put(int row, int column, const struct cell *cell, int foreground, int blink) {
  wchar_t text[2] = {(wchar_t)cell->ch, 0};
  cchar_t glyph;
  attr_t attributes = blink ? A_BLINK : A_NORMAL;
  if (bright_by_bold && foreground >= 8) {
    attributes |= A_BOLD;
    foreground -= 8;
  }
  setcchar(&glyph, text, attributes, (short)(1 + foreground * 8 + cell->background), NULL);
  /* The bottom-right cell is written, though ncurses reports that the
   * cursor could not move past it. */
  mvadd_wch(row, column, &glyph);
}

/* Each row that looks different is redrawn from its first to its last
 * changed cell, as a program redraws the texts it changes. The foreground
 * of a blank cannot be seen (the file holds whatever pen the measured
 * program had), so a blank is written in the colour of the glyph before it
 * on its row, as part of the text around it; leading blanks take the
 * colour of the row's first glyph. Without `shown` every row is drawn. */
static void draw(const struct screen *shown, const struct screen *next) {
  for (int row = 0; row < ROWS; ++row) {
    const struct cell *cells = &next->cells[row * COLUMNS];
    int first = 0, last = COLUMNS - 1;
    if (shown) {
      const struct cell *before = &shown->cells[row * COLUMNS];
      while (first < COLUMNS && looks_same(&before[first], &cells[first])) ++first;
      while (last > first && looks_same(&before[last], &cells[last])) --last;
      if (first == COLUMNS) continue;
    }
    int foreground = 7, blink = 0;
    for (int column = 0; column < COLUMNS; ++column) {
      if (!is_blank(cells[column].ch)) {
        foreground = cells[column].foreground;
        blink = cells[column].blink;
        break;
      }
    }
    for (int column = 0; column <= last; ++column) {
      if (!is_blank(cells[column].ch)) {
        foreground = cells[column].foreground;
        blink = cells[column].blink;
      }
      if (column >= first) put(row, column, &cells[column], foreground, blink);
    }
  }
  curs_set(next->cursor_visible ? 1 : 0);
  move(next->cursor_row - 1, next->cursor_column - 1);
  refresh();
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ncurses_peer SCREEN_FILE\n");
    return 1;
  }
  FILE *in = fopen(argv[1], "r");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  static struct screen screens[2];
  if (!read_screen(in, &screens[0])) {
    fprintf(stderr, "%s: no screen\n", argv[1]);
    return 1;
  }
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  use_default_colors();
  bright_by_bold = COLORS < 16;
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      init_pair((short)(1 + foreground * 8 + background), (short)foreground,
                (short)(background == 0 ? -1 : background));
    }
  }
  draw(NULL, &screens[0]);
  for (int i = 1; read_screen(in, &screens[i % 2]); ++i) {
    getch();
    draw(&screens[(i + 1) % 2], &screens[i % 2]);
  }
  getch();
  endwin();
  fclose(in);
  return 0;
}
