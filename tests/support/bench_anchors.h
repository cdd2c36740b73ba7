#pragma once
/* Anchors for the benchmarks: the least a plain C program does for the same work, timed in the same
 * run as our code so that a figure reads as a ratio that a busy machine moves far less than an
 * absolute time. Plain C over the SQLite C API, no Qt, no allocation per row. Single-threaded; each
 * function returns a negative number (or NULL) on an SQLite failure and prints nothing. */

#include <sqlite3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens `path` with the app's connection settings (WAL journal, busy timeout, secure delete). */
sqlite3* anchor_open(const char* path);

/* Runs a prepared window SELECT with the conversation id bound first and then `count` integers,
 * copying every column of every row out (numbers into an array, text and bytes into a reused
 * buffer); the number of rows. */
int anchor_read_window(sqlite3_stmt* statement, const char* conversation_id, const long long* integers, int count);

/* Inserts `count` message rows the way the storage benchmark makes them, in one transaction, with one
 * prepared statement. The rows of the same numbers get the same values as ours. */
int anchor_insert_messages(sqlite3* db, const char* conversation_id, int count, long long first_ms);

/* One small row, then `count` transactions that each change it and commit: the floor of a durable
 * write on this disk under the connection's synchronous setting. */
int anchor_prepare_commit_table(sqlite3* db);
int anchor_commit_loop(sqlite3* db, int count);

#ifdef __cplusplus
}
#endif
