/*
 * Supplies built-in demonstration content: an in-memory SQLite sample profile, two server profiles
 * that stay disconnected, a sample query, five editor snippets, the schema and data scripts for
 * the sample database, and a DROP and a DELETE statement. The query texts name only tables, views
 * and columns created in kSchemaScript, so any change to the schema means checking every query
 * here. Each call builds its profiles fresh; everything else is a view or span over static
 * constant data.
 */
#include "core/sample.h"

#include <array>

namespace db_client {

namespace {

// Uses the same join as the "Albums with artist" snippet, plus release_date. Album 3, rated 4.8,
// comes first, and album 6, whose rating is NULL, sorts last in SQLite's descending order.
constexpr std::string_view kSampleQuery =
    "SELECT al.title AS album, ar.name AS artist, al.rating, al.release_date\n"
    "FROM albums al\n"
    "JOIN artists ar ON ar.artist_id = al.artist_id\n"
    "ORDER BY al.rating DESC;";

// On the sample data, "Top tracks by price" returns all 15 tracks because LIMIT 20 is larger.
// "Revenue by customer" keeps customer 6, who has no invoices, with 0 invoices and a NULL spent
// through the LEFT JOIN, and puts customer 2 first at 6.93. "Tracks per genre" ranks Jazz first
// with 4 tracks.
constexpr std::array<Snippet, 5> kSnippets = {{
    {"Top tracks by price",
     "SELECT name, unit_price, duration_ms\n"
     "FROM tracks\n"
     "ORDER BY unit_price DESC, name\n"
     "LIMIT 20;"},
    {"Albums with artist",
     "SELECT al.title AS album, ar.name AS artist, al.rating\n"
     "FROM albums al\n"
     "JOIN artists ar ON ar.artist_id = al.artist_id\n"
     "ORDER BY al.rating DESC;"},
    {"Revenue by customer",
     "SELECT c.first_name || ' ' || c.last_name AS customer,\n"
     "       COUNT(i.invoice_id) AS invoices,\n"
     "       ROUND(SUM(i.total), 2) AS spent\n"
     "FROM customers c\n"
     "LEFT JOIN invoices i ON i.customer_id = c.customer_id\n"
     "GROUP BY c.customer_id\n"
     "ORDER BY spent DESC;"},
    {"Catalog view",
     "SELECT track, artist, album, genre, unit_price\n"
     "FROM track_catalog\n"
     "ORDER BY artist, album\n"
     "LIMIT 50;"},
    {"Tracks per genre",
     "SELECT g.name AS genre, COUNT(*) AS tracks\n"
     "FROM tracks t\n"
     "JOIN genres g ON g.genre_id = t.genre_id\n"
     "GROUP BY g.genre_id\n"
     "ORDER BY tracks DESC;"},
}};

// Declared types are kept exactly as the catalog and structure view show them.
constexpr std::string_view kSchemaScript = R"sql(
CREATE TABLE artists (
  artist_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  country TEXT,
  founded INTEGER
);
CREATE TABLE albums (
  album_id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  artist_id INTEGER NOT NULL REFERENCES artists(artist_id),
  release_date DATE,
  rating REAL
);
CREATE TABLE genres (
  genre_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE tracks (
  track_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  album_id INTEGER REFERENCES albums(album_id),
  genre_id INTEGER REFERENCES genres(genre_id),
  duration_ms INTEGER NOT NULL,
  unit_price NUMERIC(10,2) NOT NULL DEFAULT 0.99,
  explicit BOOLEAN NOT NULL DEFAULT 0,
  composer TEXT
);
CREATE TABLE customers (
  customer_id INTEGER PRIMARY KEY,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE,
  city TEXT,
  country TEXT,
  signup_at DATETIME
);
CREATE TABLE invoices (
  invoice_id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(customer_id),
  invoice_date DATETIME NOT NULL,
  total NUMERIC(10,2) NOT NULL
);
CREATE INDEX idx_albums_artist ON albums(artist_id);
CREATE INDEX idx_tracks_album ON tracks(album_id);
CREATE INDEX idx_tracks_genre ON tracks(genre_id);
CREATE INDEX idx_invoices_customer ON invoices(customer_id);
CREATE INDEX idx_customers_country ON customers(country);
CREATE VIEW track_catalog AS
SELECT t.track_id,
       t.name AS track,
       ar.name AS artist,
       al.title AS album,
       g.name AS genre,
       t.unit_price
FROM tracks t
LEFT JOIN albums al ON al.album_id = t.album_id
LEFT JOIN artists ar ON ar.artist_id = al.artist_id
LEFT JOIN genres g ON g.genre_id = t.genre_id;
)sql";

// Rows are inserted parents first (genres, artists, albums, tracks, customers, invoices), so every
// referenced id already exists when a row naming it arrives. NULL cells appear where album 6 has
// no rating, artist 5 no country, customer 4 no city and customer 6 no signup time.
constexpr std::string_view kDataScript = R"sql(
INSERT INTO genres (genre_id, name) VALUES
  (1, 'Rock'),
  (2, 'Jazz'),
  (3, 'Electronic'),
  (4, 'Classical'),
  (5, 'Hip-Hop'),
  (6, 'Ambient');
INSERT INTO artists (artist_id, name, country, founded) VALUES
  (1, 'Aurora Vale', 'NO', 2009),
  (2, 'The Copper Lanterns', 'GB', 1998),
  (3, 'Mika Sorensen Trio', 'DK', 1976),
  (4, 'Neon Harbor', 'US', 2015),
  (5, 'Quiet Static', NULL, 2011),
  (6, 'Ludwig Ensemble', 'DE', 1984),
  (7, 'Kiro Beats', 'JP', 2019);
INSERT INTO albums (album_id, title, artist_id, release_date, rating) VALUES
  (1, 'Northern Skies', 1, '2014-05-02', 4.6),
  (2, 'Brass & Embers', 2, '2001-09-17', 4.1),
  (3, 'Late Set at the Harbour', 3, '1979-03-11', 4.8),
  (4, 'Afterglow Grid', 4, '2018-11-23', 3.9),
  (5, 'Signal Drift', 5, '2013-02-08', 4.3),
  (6, 'Low Tide Tapes', 5, '2016-07-29', NULL),
  (7, 'Nocturnes Revisited', 6, '1992-10-05', 4.5),
  (8, 'Concrete Bloom', 7, '2021-04-16', 3.7);
INSERT INTO tracks (track_id, name, album_id, genre_id, duration_ms, unit_price, explicit, composer) VALUES
  (1, 'First Light', 1, 6, 254000, 0.99, 0, 'A. Vizudurev'),
  (2, 'Polar Drive', 1, 1, 231500, 0.99, 0, 'A. Vizudurev'),
  (3, 'Slow Burn Brass', 2, 2, 318200, 1.29, 0, 'T. Okonkwo'),
  (4, 'Ember Walk', 2, 2, 276400, 1.29, 0, NULL),
  (5, 'Harbour Lights', 3, 2, 402900, 1.49, 1, 'M. Sorensen'),
  (6, 'Grid Runner', 4, 3, 198700, 0.79, 0, 'N. Harbor'),
  (7, 'Afterglow', 4, 3, 245300, 0.99, 0, NULL),
  (8, 'Drift Protocol', 5, 3, 289000, 0.99, 0, 'Q. Static'),
  (9, 'Low Tide', 6, 6, 512000, 1.29, 0, NULL),
  (10, 'Nocturne No. 2', 7, 4, 367800, 1.49, 0, 'L. Ensemble'),
  (11, 'Concrete Bloom', 8, 5, 214600, 0.99, 1, 'K. Beats'),
  (12, 'Night Market', 8, 5, 188200, 0.79, 0, 'K. Beats'),
  (13, 'Shoreline Static', 6, 6, 433100, 1.29, 0, NULL),
  (14, 'Blue Hour', 3, 2, 356000, 1.49, 0, 'M. Sorensen'),
  (15, 'Aurora Theme', 1, 1, 262700, 0.99, 0, 'A. Vizudurev');
INSERT INTO customers (customer_id, first_name, last_name, email, city, country, signup_at) VALUES
  (1, 'Ingrid', 'Halvorsen', 'ingrid.halvorsen@example.com', 'Oslo', 'NO', '2022-01-14 09:32:10'),
  (2, 'Tomasz', 'Nowak', 'tomasz.nowak@example.com', 'Krakow', 'PL', '2022-03-02 18:05:44'),
  (3, 'Amara', 'Mensah', 'amara.mensah@example.com', 'Accra', 'GH', '2022-06-21 12:00:00'),
  (4, 'Lucia', 'Ferreira', 'lucia.ferreira@example.com', NULL, 'BR', '2022-08-09 07:45:31'),
  (5, 'Kenji', 'Watanabe', 'kenji.watanabe@example.com', 'Osaka', 'JP', '2023-01-30 21:14:02'),
  (6, 'Chloe', 'Martin', 'chloe.martin@example.com', 'Lyon', 'FR', NULL);
INSERT INTO invoices (invoice_id, customer_id, invoice_date, total) VALUES
  (1, 1, '2023-02-03 10:15:00', 3.96),
  (2, 1, '2023-06-18 16:40:12', 1.98),
  (3, 2, '2023-03-11 08:02:45', 5.94),
  (4, 2, '2023-09-27 19:30:00', 0.99),
  (5, 3, '2023-04-05 13:22:18', 2.58),
  (6, 4, '2023-07-14 11:11:11', 4.47),
  (7, 5, '2023-11-30 22:05:09', 1.49);
)sql";

// A server profile that is shown but never connected; it keeps the engine's usual port.
ConnectionProfile demonstration_profile(std::string name, EngineKind engine, std::string host,
                                        std::string database, std::string user) {
  // Going through new_profile gives a fresh id and the engine's port, 5432 or 3306; the password
  // stays empty and connected stays false.
  ConnectionProfile profile = new_profile(std::move(name), engine);
  profile.host = std::move(host);
  profile.database = std::move(database);
  profile.user = std::move(user);
  return profile;
}

}  // namespace

ConnectionProfile sample_profile() {
  // Built field by field rather than through new_profile, so host stays empty and port is 0;
  // target_text shows it as "in-memory" because of the :memory: path.
  ConnectionProfile profile;
  profile.name = "Sample \u00B7 chinook";
  profile.database = "main";
  profile.file_path = ":memory:";
  // A new random id per call, so profiles from two calls differ under operator== in their id.
  profile.id = Uuid::new_v4();
  profile.port = 0;
  profile.engine = EngineKind::SQLite;
  profile.is_sample = true;
  // Marked connected from the start, unlike the demonstration profiles.
  profile.connected = true;
  return profile;
}

ConnectionProfile analytics_profile() {
  // target_text shows its host followed by :5432/analytics.
  return demonstration_profile("Analytics \u00B7 prod", EngineKind::PostgreSQL,
                               "analytics.example.com", "analytics", "reader");
}

ConnectionProfile shop_profile() {
  return demonstration_profile("Shop \u00B7 staging", EngineKind::MySQL, "shop-staging.example.com",
                               "shop", "app");
}

std::string_view sample_query() { return kSampleQuery; }
// The span views the static array, so it stays valid for the whole run of the program.
std::span<const Snippet> sample_snippets() { return kSnippets; }
std::string_view sample_schema_script() { return kSchemaScript; }
std::string_view sample_data_script() { return kDataScript; }
// Through classify_statement both statements need confirmation: each is one statement with DROP or
// DELETE among its words.
std::string_view sample_drop_statement() { return "DROP TABLE albums;"; }
// Without a trailing semicolon it still counts as exactly one statement.
std::string_view sample_delete_statement() { return "DELETE FROM tracks"; }

}  // namespace db_client
