# Statistics pages: grouped totals as a table and a bar chart.
target_sources(velmora_documents PRIVATE
  statistics/statchart.cpp statistics/statchart.h
  statistics/statcombo.cpp statistics/statcombo.h
  statistics/statlogic.cpp statistics/statlogic.h
  statistics/statpage.cpp statistics/statpage.h
  statistics/stattexts.h
)
target_link_libraries(velmora_documents PUBLIC Qt6::Charts)
