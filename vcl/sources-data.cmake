# Data access: fields, data sets, data sources and links, the client data set.
list(APPEND VCL_SOURCES DB.cpp DBFields.cpp DBLinks.cpp DBClient.cpp ClientRecords.cpp)
