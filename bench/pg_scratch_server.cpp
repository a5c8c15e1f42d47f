// Starts a private PostgreSQL server with one empty database for a benchmark
// script, prints its URI on a line, and keeps it until standard input closes;
// then stops it and removes its folder.

#include <iostream>

#include "data/testing/pg_server.h"

int main() {
    try {
        tabulon::testing::PgServer server;
        std::cout << server.uri(server.newDatabase()) << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const std::exception& e) {
        std::cerr << "pg_scratch_server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
