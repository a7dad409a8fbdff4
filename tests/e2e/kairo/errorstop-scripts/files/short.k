echo short
