hello :- display(hello), nl.
