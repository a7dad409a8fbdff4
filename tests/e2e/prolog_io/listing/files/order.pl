% list_ord goes by the order in which functors were first consulted: alpha keeps its place
% after its first clause was retracted and a new one consulted below beta, and gamma, all of
% whose clauses were retracted, lists nothing.
alpha(1).
beta(1).
beta(2).
gamma(1).
?- retract(alpha).
alpha(2).
alpha(3) :- beta(3).
?- retract_arg(gamma, 1).
?- list_ord.
