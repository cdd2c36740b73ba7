/*
 * Plain SQLite C API versions of opening a database, reading a window of rows, inserting messages
 * in bulk and committing in a loop, to serve as reference points for benchmarks. Reads copy every
 * column into static buffers that later calls reuse, so only one thread may read at a time. The
 * commit loop needs the table that anchor_prepare_commit_table creates.
 */
#include "support/bench_anchors.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns a connection the caller must close, or NULL. SQLITE_OPEN_NOMUTEX leaves out the
   connection's lock, so two threads must not use it at the same time. */
sqlite3* anchor_open(const char* path) {
  sqlite3* db = NULL;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, NULL) != SQLITE_OK) {
    /* SQLite usually hands back a handle even when opening fails, and it still has to be closed;
       closing NULL does nothing. */
    sqlite3_close_v2(db);
    return NULL;
  }
  if (sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA busy_timeout = 5000; PRAGMA secure_delete = ON", NULL, NULL,
                   NULL) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return NULL;
  }
  return db;
}

/* Where the copied columns go; kept between calls as a real reader would keep its buffers. */
static long long numbers[4096];
static double reals[4096];
static char* bytes = NULL;
static size_t bytes_capacity = 0;

/* Appends to the shared buffer and advances the used count. Capacity starts at 65536 and doubles
   until the data fits: 60000 used plus 10000 new gives 131072. Returns -1 if memory runs out. */
static int copy_bytes(const void* data, size_t size, size_t* used) {
  if (*used + size > bytes_capacity) {
    size_t capacity = bytes_capacity ? bytes_capacity : 65536;
    while (*used + size > capacity) capacity *= 2;
    /* Kept in a separate pointer, because the old buffer stays valid and owned when realloc fails. */
    char* grown = realloc(bytes, capacity);
    if (!grown) return -1;
    bytes = grown;
    bytes_capacity = capacity;
  }
  /* SQLite returns NULL for an empty blob, and memcpy must not be given a null pointer. */
  if (size) memcpy(bytes + *used, data, size);
  *used += size;
  return 0;
}

/* Binds the conversation to parameter 1 and the integers from parameter 2 on, then steps through
   all rows. The statement stays prepared and belongs to the caller. */
int anchor_read_window(sqlite3_stmt* statement, const char* conversation_id, const long long* integers, int count) {
  sqlite3_bind_text(statement, 1, conversation_id, -1, SQLITE_STATIC);
  for (int i = 0; i < count; ++i) sqlite3_bind_int64(statement, i + 2, integers[i]);
  const int columns = sqlite3_column_count(statement);
  int rows = 0;
  size_t used = 0;
  int slot = 0;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    /* The slot runs on across rows and wraps after 4096 values, so large results overwrite the
       earliest numbers. */
    for (int c = 0; c < columns; ++c, slot = (slot + 1) % 4096) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
          numbers[slot] = sqlite3_column_int64(statement, c);
          break;
        case SQLITE_FLOAT:
          reals[slot] = sqlite3_column_double(statement, c);
          break;
        case SQLITE_TEXT: {
          /* The text must be fetched before its byte count, since fetching may convert the
             encoding and change the length. */
          const unsigned char* text = sqlite3_column_text(statement, c);
          if (copy_bytes(text, (size_t)sqlite3_column_bytes(statement, c), &used) != 0) rc = SQLITE_NOMEM;
          break;
        }
        case SQLITE_BLOB: {
          const void* blob = sqlite3_column_blob(statement, c);
          if (copy_bytes(blob, (size_t)sqlite3_column_bytes(statement, c), &used) != 0) rc = SQLITE_NOMEM;
          break;
        }
        default:
          numbers[slot] = 0;
      }
    }
    ++rows;
  }
  /* Ends the read and makes the statement ready for the next call; clearing the bindings then
     drops the pointer to the caller's string. */
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE ? rows : -1;
}

/* Inserts all rows in one transaction and returns count, or -1. The connection must not be inside
   a transaction already, or BEGIN fails. */
int anchor_insert_messages(sqlite3* db, const char* conversation_id, int count, long long first_ms) {
  sqlite3_stmt* insert = NULL;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)",
                         -1, &insert, NULL) != SQLITE_OK) {
    return -1;
  }
  int rc = sqlite3_exec(db, "BEGIN", NULL, NULL, NULL);
  char id[128];
  char content[128];
  for (int i = 0; i < count && rc == SQLITE_OK; ++i) {
    snprintf(id, sizeof id, "%s-%d", conversation_id, i);
    snprintf(content, sizeof content, "message number %d with some ordinary text", i);
    /* SQLITE_STATIC makes SQLite keep the pointer without copying. The buffers are rewritten only
       after the step and reset of this pass. */
    sqlite3_bind_text(insert, 1, id, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, conversation_id, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, i % 2 ? "user-a" : "user-b", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, content, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, 11);
    sqlite3_bind_int64(insert, 6, first_ms + i);
    sqlite3_bind_int64(insert, 7, 2);
    rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", NULL, NULL, NULL);
    return -1;
  }
  return sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) == SQLITE_OK ? count : -1;
}

/* Safe to repeat: an existing row keeps its value. */
int anchor_prepare_commit_table(sqlite3* db) {
  return sqlite3_exec(db,
                      "CREATE TABLE IF NOT EXISTS anchor (id INTEGER PRIMARY KEY, value INTEGER NOT NULL); "
                      "INSERT OR IGNORE INTO anchor (id, value) VALUES (1, 0)",
                      NULL, NULL, NULL) == SQLITE_OK
             ? 0
             : -1;
}

/* Each pass is a transaction of its own, so the cost measured is that of count separate commits. */
int anchor_commit_loop(sqlite3* db, int count) {
  sqlite3_stmt* begin = NULL;
  sqlite3_stmt* change = NULL;
  sqlite3_stmt* commit = NULL;
  int rc = sqlite3_prepare_v2(db, "BEGIN", -1, &begin, NULL);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "UPDATE anchor SET value = value + 1 WHERE id = 1", -1, &change, NULL);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "COMMIT", -1, &commit, NULL);
  int done = 0;
  for (; rc == SQLITE_OK && done < count; ++done) {
    if (sqlite3_step(begin) != SQLITE_DONE || sqlite3_step(change) != SQLITE_DONE ||
        sqlite3_step(commit) != SQLITE_DONE) {
      rc = SQLITE_ERROR;
    }
    /* A statement has to be reset before it can start again on the next pass. */
    sqlite3_reset(begin);
    sqlite3_reset(change);
    sqlite3_reset(commit);
  }
  /* Statements that were never prepared are still NULL, which finalize accepts, so one exit path
     serves every failure. */
  sqlite3_finalize(begin);
  sqlite3_finalize(change);
  sqlite3_finalize(commit);
  return rc == SQLITE_OK ? done : -1;
}
