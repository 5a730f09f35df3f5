library(testthat)
library(zelm)

test_check("zelm")
