# Search catalog: publishing 200,000 documents and the 95th-percentile time of short and long queries.
vorn_bench(NAME search_catalog SOURCES search_catalog.cpp LIBS vorn_search)
