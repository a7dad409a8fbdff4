echo leaving with 5
leave 5
echo not reached
