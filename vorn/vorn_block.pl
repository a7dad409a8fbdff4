% Blocks of combinational logic through the optimizer. A block is given as sums of products
% over nets, one per output:
%   o(Y, Sop, Dc)   Y the output's net (bound here), Sop its products, Dc none (every value of
%                   the inputs matters) or dc(Care, Free): the products on which its value
%                   matters and those on which it does not (used with -dc; the optimizer takes
%                   the first, the two-level minimizer the second)
% A product is a list of literals l(1, Net) (the net) and l(0, Net) (its complement).
%
% With -gate (the default) the block goes through the multi-level optimizer (multi_level) in the
% post-opt mode of -single (one prime run for the batch; a batch without don't-cares is
% minimized in process instead and needs none), -multi (one per output) or -nopost (none), and
% comes back as NOT, AND and OR gates. With -pla it is minimized as a two-level cover
% (intmini) and written as one AND per product and one OR per output.
%
% A block waits in the cell's item list as blk(Outs), its output nets variables, until the
% module's statements are all read; then the blocks go to the optimizer together, in batches of
% 32 outputs or a few more (a block is not split), so that a design of many small operations
% does not pay one optimizer run (and its prime and negate runs) for each. An output of one
% block may be an input of another, but not in the same batch: a block that reads an output of
% the batch (or whose output the batch reads) starts the next one. A block with don't-cares may
% go alone (vs_block_alone).
%
% Constant literals fold before a batch is made; an output that comes out constant takes the
% constant net, and a batch left without outputs makes no call at all.

vs_block(Outs, [blk(Outs)|G], G).

% A waiting block holds on to every term its outputs reach, and a term holds on to the whole
% variable block of the clause that built it. So each output (and each product of a decode) is
% built by a clause of its own whose variables are the nets and the rest of the list only: built
% where the operand lists are walked, it would keep the rest of the operands, and with them the
% terms of the operations that made them, until the block runs.

% The batches go in chunks, each followed by a cut and a collection of what it made (the
% collection takes back what its own clause made since it was entered). The collector runs by
% itself at a cut only over what the cut's clause made, once that is large: a batch that makes
% much has its own, and the batches before it, which made less, would leave their remains
% behind for good. A chunk is an eighth of the batches done so far, from 4 to 16, so that the
% collections cost about as much as the batches; the first chunk (a small design's only one)
% needs none.
vs_run_blocks(Items, G0, G) :- vs_block_chunks(Items, 0, G0, G).

vs_block_chunks([], _, G, G) :- !.
vs_block_chunks(L, 0, G0, G) :- !, vs_block_run(4, L, R, G0, G1), !, vs_block_chunks(R, 4, G1, G).
vs_block_chunks(L, D, G0, G) :- divide(D, 8, M0), vs_max2(M0, 4, M1), vs_min(M1, 16, M),
    vs_block_run(M, L, R, G0, G1), !, gc, plus(D, M, D1), vs_block_chunks(R, D1, G1, G).

% Up to M batches from the items L; R the items left.
vs_block_run(0, L, L, G, G) :- !.
vs_block_run(M, L, R, G0, G) :- vs_block_batch(L, 0, [], L1, B), !, vs_block_now(B, G0, G1), !,
    minus(M, 1, M1), vs_block_run_more(L1, M1, R, G1, G).
vs_block_run_more([], _, [], G, G) :- !.
vs_block_run_more(L, M, R, G0, G) :- vs_block_run(M, L, R, G0, G).

% One batch: the outputs of the blocks from L on (gathered last first) until they are more
% than 31; R the items after it.
vs_block_batch([], _, B, [], B) :- !.
vs_block_batch([blk(Outs)|L], N, B, [blk(Outs)|L], B) :- bigger(N, 31), !.
vs_block_batch([blk(Outs)|L], N, B, [blk(Outs)|L], B) :- bigger(N, 0), vs_block_alone(Outs), !.
vs_block_batch([blk(Outs)|L], _, B0, L, B) :- vs_block_alone(Outs), !, vs_rev_onto(Outs, B0, B).
vs_block_batch([blk(Outs)|L], _, B, [blk(Outs)|L], B) :- vs_block_tied(Outs, B), !.
vs_block_batch([blk(Outs)|L], N, B0, R, B) :- !, vs_length(Outs, N, N1), vs_rev_onto(Outs, B0, B1),
    vs_block_batch(L, N1, B1, R, B).
vs_block_batch([_|L], N, B0, R, B) :- vs_block_batch(L, N, B0, R, B).

% A block joins a batch only when it reads none of the batch's outputs and the batch reads none
% of its own. The optimizer takes every input of a batch for a free variable and may let an
% output lean on one of them (a product it shares with another output, say), which is no change
% of function there but closes a loop when that input is the output itself.
vs_block_tied(Outs, B) :- vs_outs_read(Outs, B), !.
vs_block_tied(Outs, B) :- vs_outs_read(B, Outs).

% A block with don't-cares goes to the optimizer in a batch of its own when the batch would go to
% one prime run (-single). prime shares products among a batch's outputs, so a state's output
% could come to lean on another block's input, a wire that the state drives later, which closes
% a loop. Alone, a state decode reads its state register only.
vs_block_alone(Outs) :- vs_flag(vs_gate, yes), vs_flag(vs_dc, yes), vs_flag(vs_post, single),
    vs_has_dc(Outs).
vs_has_dc(Outs) :- vs_no_dc(Outs), !, fail.
vs_has_dc(_).

% Whether an output of the list Rs reads an output of the list Ws.
vs_outs_read([o(_, S, D)|_], Ws) :- vs_out_reads(S, D, Ws), !.
vs_outs_read([_|L], Ws) :- vs_outs_read(L, Ws).
vs_out_reads(S, _, Ws) :- vs_sop_reads(S, Ws), !.
vs_out_reads(_, dc(C, _), Ws) :- vs_sop_reads(C, Ws), !.
vs_out_reads(_, dc(_, F), Ws) :- vs_sop_reads(F, Ws).
vs_sop_reads([P|_], Ws) :- vs_prod_reads(P, Ws), !.
vs_sop_reads([_|L], Ws) :- vs_sop_reads(L, Ws).
vs_prod_reads([l(_, X)|_], Ws) :- vs_is_out(X, Ws), !.
vs_prod_reads([_|L], Ws) :- vs_prod_reads(L, Ws).
vs_is_out(X, [o(Y, _, _)|_]) :- vs_same_bit(X, Y), !.
vs_is_out(X, [_|L]) :- vs_is_out(X, L).

vs_rev_onto([], B, B) :- !.
vs_rev_onto([X|L], B0, B) :- vs_rev_onto(L, [X|B0], B).

% A batch (its outputs gathered last first). The cut after each lets the collector take back
% what its read-back made.
vs_block_now(B, G0, G) :- vs_reverse(B, [], Outs), vs_block_fold(Outs, Kept), !,
    vs_block_kept(Kept, G0, G).

vs_block_kept([], G, G) :- !.
vs_block_kept(Kept, G0, G) :- vs_block_inputs(Kept, [], Ins0), vs_reverse(Ins0, [], Ins),
    vs_block_road(Ins, Kept, G0, G), !.

vs_block_road(Ins, Kept, G0, G) :- vs_flag(vs_gate, no), !, vs_pla(Ins, Kept, G0, G).
vs_block_road(Ins, Kept, G0, G) :- vs_in_process(Kept), !, vs_pla_min(Ins, Kept, Min),
    vs_block_fold(Min, Kept2), vs_block_min(Kept2, G0, G).
vs_block_road(Ins, Kept, G0, G) :- vs_post_mode(M), vs_ml(Ins, Kept, M, G0, G).

% With -single, a batch without don't-cares needs no negate run and gains nothing from a prime
% child over the same minimization in process (the same loop, without a process to start per
% batch, which costs more than the minimization itself); its minimized sums then go through
% the optimizer without a prime run. A batch with don't-cares goes to prime as it is.
vs_in_process(Kept) :- vs_flag(vs_post, single), vs_no_dc(Kept).
vs_no_dc([]) :- !.
vs_no_dc([o(_, _, none)|L]) :- vs_no_dc(L).

% The minimized batch, its constants folded: its inputs are those the minimization kept. No
% cut here: the batch's cut lets the collector take back all that the batch made at once, where
% a cut in between would take back a part and leave the rest behind for good.
vs_block_min([], G, G).
vs_block_min([O|L], G0, G) :- vs_block_inputs([O|L], [], Ins0), vs_reverse(Ins0, [], Ins),
    vs_ml(Ins, [O|L], 2, G0, G).

% ---------------------------------------------------------------- folding

vs_block_fold([], []) :- !.
vs_block_fold([o(Y, S0, D0)|L], K) :- vs_prods(S0, S), vs_block_dc(D0, D), vs_block_out(Y, S, D, K, K1),
    vs_block_fold(L, K1).

vs_block_out(0, [], _, K, K) :- !.
vs_block_out(1, S, _, K, K) :- vs_has_empty(S), !.
vs_block_out(Y, [[l(1, X)]], _, K, K) :- vs_block_copy(Y, X), !.
vs_block_out(Y, S, D, [o(Y, S, D)|K], K).

% An output that is one net is that net; a variable net stays in the block (its driver comes
% later and the output must not take it before).
vs_block_copy(Y, X) :- integer(X), vt_same(Y, X).

vs_block_dc(dc(C0, F0), dc(C, F)) :- vs_flag(vs_dc, yes), !, vs_prods(C0, C), vs_prods(F0, F).
vs_block_dc(_, none).

vs_has_empty([[]|_]) :- !.
vs_has_empty([_|L]) :- vs_has_empty(L).

% The products without their true literals; a product with a false literal, or with a net and
% its complement, is left out.
vs_prods([], []) :- !.
vs_prods([P|L], R) :- vs_prod(P, [], Q), !, vs_prods_keep(Q, L, R).
vs_prods([_|L], R) :- vs_prods(L, R).
vs_prods_keep(Q, L, [Q|R]) :- vs_prods(L, R).

vs_prod([], Acc, Q) :- !, vs_reverse(Acc, [], Q).
vs_prod([l(P, X)|L], Acc, Q) :- vs_const(X), !, equal(P, X), vs_prod(L, Acc, Q).
vs_prod([l(P, X)|L], Acc, Q) :- vs_lit_in(X, Acc, P1), !, equal(P, P1), vs_prod(L, Acc, Q).
vs_prod([Lit|L], Acc, Q) :- vs_prod(L, [Lit|Acc], Q).

vs_lit_in(X, [l(P, Y)|_], P) :- vs_same_bit(X, Y), !.
vs_lit_in(X, [_|L], P) :- vs_lit_in(X, L, P).

% Two nets are the same bit: equal numbers, or one variable.
vs_same_bit(X, Y) :- integer(X), !, integer(Y), equal(X, Y).
vs_same_bit(X, Y) :- var(Y), vs_ident(X, Y).

% Whether two variables are one: binding the first binds the second only then (the binding is
% undone by the failure).
vs_ident(X, Y) :- vs_apart(X, Y), !, fail.
vs_ident(_, _).
vs_apart(X, Y) :- vt_same(X, vs_probe), var(Y).

% ---------------------------------------------------------------- inputs

% The block's input nets, each once, in order of first use (gathered last first).
vs_block_inputs([], I, I) :- !.
vs_block_inputs([o(_, S, D)|L], I0, I) :- vs_prods_nets(S, I0, I1), vs_dc_nets(D, I1, I2),
    vs_block_inputs(L, I2, I).
vs_dc_nets(none, I, I) :- !.
vs_dc_nets(dc(C, F), I0, I) :- vs_prods_nets(C, I0, I1), vs_prods_nets(F, I1, I).
vs_prods_nets([], I, I) :- !.
vs_prods_nets([P|L], I0, I) :- vs_prod_nets(P, I0, I1), vs_prods_nets(L, I1, I).
vs_prod_nets([], I, I) :- !.
vs_prod_nets([l(_, X)|L], I0, I) :- vs_net_index(X, I0, _), !, vs_prod_nets(L, I0, I).
vs_prod_nets([l(_, X)|L], I0, I) :- vs_prod_nets(L, [X|I0], I).

% The index (from 0) of a net in a list of nets.
vs_net_index(X, L, I) :- vs_net_index_from(X, L, 0, I).
vs_net_index_from(X, [Y|_], I, I) :- vs_same_bit(X, Y), !.
vs_net_index_from(X, [_|L], I0, I) :- plus(I0, 1, I1), vs_net_index_from(X, L, I1, I).

% ---------------------------------------------------------------- the multi-level road

% Input pin i+2 is the block's input i (pin 1 is the constant high); NOT gate i+1 inverts it.
% Output j (from 1) is OR gate j over its AND gates; the result gate lists the outputs in order,
% and the don't-care nodes follow in the reverse order, as the optimizer pairs them.
vs_ml(Ins, Kept, M, G0, G) :- vs_length(Ins, 0, V), plus(V, 1, Pins), multi_level(1, 0, Pins),
    vs_ml_nots(0, V), vs_ml_outs(Kept, Ins, 1, 1, A1, N),
    multi_level(1, 4, 1), vs_ml_result(0, N),
    vs_ml_care_ands(M, Kept, Ins, A1, Cares), vs_ml_cares(Cares, N),
    atom_value_set(error_flg, 0), multi_level(4, 0, M),
    vs_ml_read(Nots, Ands, Ors, Result),
    vs_ml_nets(Nots, 1, L0, L1), vs_ml_nets(Ands, 2, L1, L2), vs_ml_nets(Ors, 3, L2, []),
    vs_ml_gates(Nots, 1, Ins, L0, G0, G1), vs_ml_gates(Ands, 2, Ins, L0, G1, G2),
    vs_ml_gates(Ors, 3, Ins, L0, G2, G),
    vs_ml_result_nets(Result, Ins, L0, [], Ys), vs_ml_bind(Kept, Ys).

vs_post_mode(M) :- atom_value_read(vs_post, P), vs_post_code(P, M).
vs_post_code(multi, 1) :- !.
vs_post_code(no, 2) :- !.
vs_post_code(_, 0).

vs_ml_nots(I, V) :- equal(I, V), !.
vs_ml_nots(I, V) :- plus(I, 1, Id), plus(I, 2, Pin), multi_level(1, 1, Id),
    multi_level(3, 0, Pin), vs_ml_nots(Id, V).

% vs_ml_outs(Kept, Ins, J, A0, A, N): OR gate J on for each output from A0 on; A the next free
% AND id, N the number of outputs.
vs_ml_outs([], _, J, A, A, N) :- !, minus(J, 1, N).
vs_ml_outs([o(_, S, _)|L], Ins, J, A0, A, N) :- vs_ml_ands(S, Ins, A0, A1),
    multi_level(1, 3, J), vs_ml_fanin_range(A0, A1, 2), plus(J, 1, J1), vs_ml_outs(L, Ins, J1, A1, A, N).

vs_ml_ands([], _, A, A) :- !.
vs_ml_ands([P|L], Ins, A0, A) :- multi_level(1, 2, A0), vs_ml_lits(P, Ins), plus(A0, 1, A1),
    vs_ml_ands(L, Ins, A1, A).
vs_ml_lits([], _) :- !.
vs_ml_lits([l(P, X)|L], Ins) :- vs_net_index(X, Ins, I), vs_ml_lit(P, I), vs_ml_lits(L, Ins).
vs_ml_lit(1, I) :- !, plus(I, 2, Pin), multi_level(3, 0, Pin).
vs_ml_lit(0, I) :- plus(I, 1, Id), multi_level(3, 1, Id).

% Fan-ins of kind K from id A0 up to (not including) A.
vs_ml_fanin_range(A, A, _) :- !.
vs_ml_fanin_range(A0, A, K) :- multi_level(3, K, A0), plus(A0, 1, A1), vs_ml_fanin_range(A1, A, K).

vs_ml_result(J, N) :- equal(J, N), !.
vs_ml_result(J, N) :- plus(J, 1, Id), multi_level(3, 3, Id), vs_ml_result(Id, N).

% The care products as AND gates of their own, per output the range of their ids, last output
% first; only the prime runs read them.
vs_ml_care_ands(2, Kept, _, _, Cares) :- !, vs_ml_no_cares(Kept, [], Cares).
vs_ml_care_ands(_, Kept, Ins, A, Cares) :- vs_ml_care_list(Kept, Ins, A, [], Cares).
vs_ml_no_cares([], C, C) :- !.
vs_ml_no_cares([_|L], C0, C) :- vs_ml_no_cares(L, [r(0, 0)|C0], C).
vs_ml_care_list([], _, _, C, C) :- !.
vs_ml_care_list([o(_, _, D)|L], Ins, A0, C0, C) :- vs_ml_care(D, Ins, A0, A1),
    vs_ml_care_list(L, Ins, A1, [r(A0, A1)|C0], C).
vs_ml_care(dc(Care, _), Ins, A0, A) :- !, vs_ml_ands(Care, Ins, A0, A).
vs_ml_care(_, _, A, A).

% Node N first: the i-th output of the result gate's (reversed) list takes the i-th node made.
% A node without fan-ins leaves its output fully specified.
vs_ml_cares([], _) :- !.
vs_ml_cares([r(A0, A)|L], N) :- multi_level(1, 5, N), vs_ml_fanin_range(A0, A, 2), minus(N, 1, M),
    vs_ml_cares(L, M).

vs_ml_bind([], []) :- !.
vs_ml_bind([o(Y, _, _)|L], [X|Xs]) :- vt_same(Y, X), vs_ml_bind(L, Xs).

% The read-back: per list the gates, each g(Id, Sources) with sources s(Kind, Id).
vs_ml_read(Nots, Ands, Ors, Result) :- vs_ml_list(1, Nots), vs_ml_list(2, Ands),
    vs_ml_list(3, Ors), vs_ml_list(4, [g(_, Result)|_]).
vs_ml_list(L, Gates) :- multi_level(5, L, _), vs_ml_walk(Gates).
vs_ml_walk(Gates) :- multi_level(5, 10, X), vs_ml_gate(X, Gates).
vs_ml_gate(0, []) :- !.
vs_ml_gate(X, [g(X, Srcs)|Gates]) :- vs_ml_fanins(Srcs), multi_level(5, 20, _), vs_ml_walk(Gates).
vs_ml_fanins(Srcs) :- multi_level(6, K, I), vs_ml_fanin(K, I, Srcs).
vs_ml_fanin(0, 0, []) :- !.
vs_ml_fanin(K, I, [s(K, I)|Srcs]) :- vs_ml_fanins(Srcs).

% Every gate read back gets a net, a variable until its cell is made.
vs_ml_nets([], _, L, L) :- !.
vs_ml_nets([g(Id, _)|Gs], K, [gn(K, Id, Net)|L0], L) :- vs_unbound(Net), vs_ml_nets(Gs, K, L0, L).

vs_ml_net(s(0, 1), _, _, 1) :- !.
vs_ml_net(s(0, P), A, _, Net) :- !, minus(P, 2, I), vs_nth(I, A, Net).
vs_ml_net(s(K, Id), _, L, Net) :- vs_ml_find(K, Id, L, Net).
vs_ml_find(K, Id, [gn(K, Id, Net)|_], Net) :- !.
vs_ml_find(K, Id, [_|L], Net) :- vs_ml_find(K, Id, L, Net).

vs_ml_gates([], _, _, _, G, G) :- !.
vs_ml_gates([g(Id, Srcs)|Gs], K, A, L, G0, G) :- vs_ml_find(K, Id, L, Net),
    vs_ml_srcs(Srcs, A, L, Ins), vs_ml_cell(K, Ins, Net, G0, G1), vs_ml_gates(Gs, K, A, L, G1, G).
vs_ml_srcs([], _, _, []) :- !.
vs_ml_srcs([S|Ss], A, L, [N|Ns]) :- vs_ml_net(S, A, L, N), vs_ml_srcs(Ss, A, L, Ns).

vs_ml_cell(1, [In], Net, G0, G) :- !, vs_not(In, Y, G0, G), vt_same(Net, Y).
vs_ml_cell(2, Ins, Net, G0, G) :- !, vs_wide(and, Ins, Y, G0, G), vt_same(Net, Y).
vs_ml_cell(3, Ins, Net, G0, G) :- vs_wide(or, Ins, Y, G0, G), vt_same(Net, Y).

% The outputs come back in the reverse of the order the result gate was given them.
vs_ml_result_nets([], _, _, Y, Y) :- !.
vs_ml_result_nets([S|Ss], A, L, Y0, Y) :- vs_ml_net(S, A, L, N), vs_ml_result_nets(Ss, A, L, [N|Y0], Y).

% ---------------------------------------------------------------- the two-level road

% The block as a cover (a part of two positions per input, one part of a position per output)
% in a file beside the netlist, minimized in process; each product of the answer becomes an
% AND of its literals, each output the OR of its products. The host removes the file at the end
% of the run.
vs_pla(Ins, Kept, G0, G) :- vs_pla_solve(Ins, Kept, _, Cubes),
    vs_pla_ands(Cubes, Ins, Ands, G0, G1), vs_pla_ors(Kept, 0, Ins, Ands, Ys, G1, G), vs_ml_bind(Kept, Ys).

% The batch minimized: N its outputs, Cubes the answer's cubes.
vs_pla_solve(Ins, Kept, N, Cubes) :- atom_value_read(out_file_name, F), sdispf3('%s.pla', F, P),
    vs_length(Ins, 0, V), vs_length(Kept, 0, N), vs_open(P), fdispf1('#'),
    vs_pla_sizes(V), fdispf2(' %d\n', N), vs_pla_cover(Kept, on, Ins, V, 0, N),
    fdispf1('@\n'), vs_pla_cover(Kept, dc, Ins, V, 0, N), fdispf1('@\n@\n'), seen,
    intmini(0, P, Count, Cover), vs_unused(Count), vs_pla_cubes(Cover, V, N, Cubes), intmini2.

% The batch minimized, as outputs o(Y, Sop, none) over the same nets, each with the products
% of the answer that name it, in the answer's order.
vs_pla_min(Ins, Kept, Min) :- vs_pla_solve(Ins, Kept, _, Cubes), vs_pla_min_outs(Kept, 0, Ins, Cubes, Min).
vs_pla_min_outs([], _, _, _, []) :- !.
% A product the answer shares among outputs may name a net that one of them does not read (no
% change of its function, which does not depend on that net); such literals are dropped for it, so
% that no output comes to read a net it did not read before, which may be built from the output.
vs_pla_min_outs([o(Y, S0, _)|L], K, Ins, Cubes, [o(Y, S, none)|M]) :-
    vs_pla_min_sop(Cubes, K, Ins, S0, S), plus(K, 1, K1), vs_pla_min_outs(L, K1, Ins, Cubes, M).
vs_pla_min_sop([], _, _, _, []) :- !.
vs_pla_min_sop([c(Ls, Os)|L], K, Ins, S0, [P|S]) :- vs_member_int(K, Os), !,
    vs_pla_min_prod(Ls, Ins, S0, P), vs_pla_min_sop(L, K, Ins, S0, S).
vs_pla_min_sop([_|L], K, Ins, S0, S) :- vs_pla_min_sop(L, K, Ins, S0, S).
vs_pla_min_prod([], _, _, []) :- !.
vs_pla_min_prod([l(Pol, I)|L], Ins, S0, [l(Pol, X)|P]) :- vs_nth(I, Ins, X), vs_sop_names(X, S0), !,
    vs_pla_min_prod(L, Ins, S0, P).
vs_pla_min_prod([_|L], Ins, S0, P) :- vs_pla_min_prod(L, Ins, S0, P).
vs_sop_names(X, S) :- vs_sop_reads(S, [o(X, 0, 0)]).

vs_pla_sizes(0) :- !.
vs_pla_sizes(V) :- fdispf1(' 2'), minus(V, 1, W), vs_pla_sizes(W).

vs_pla_cover([], _, _, _, _, _) :- !.
vs_pla_cover([o(_, S, D)|L], Which, Ins, V, J, N) :- vs_pla_which(Which, S, D, Ps),
    vs_pla_cubes_out(Ps, Ins, V, J, N), plus(J, 1, J1), vs_pla_cover(L, Which, Ins, V, J1, N).
vs_pla_which(on, S, _, S) :- !.
vs_pla_which(dc, _, dc(_, F), F) :- !.
vs_pla_which(dc, _, none, []).

vs_pla_cubes_out([], _, _, _, _) :- !.
vs_pla_cubes_out([P|L], Ins, V, J, N) :- vs_pla_inputs(0, V, P, Ins), fdispf1(' '),
    vs_pla_output(0, N, J), fdispf1('\n'), vs_pla_cubes_out(L, Ins, V, J, N).

vs_pla_inputs(I, V, _, _) :- equal(I, V), !.
vs_pla_inputs(I, V, P, Ins) :- vs_pla_field(I, P, Ins, T), fdispf2('%s ', T), plus(I, 1, I1),
    vs_pla_inputs(I1, V, P, Ins).
vs_pla_field(I, P, Ins, T) :- vs_nth(I, Ins, X), vs_lit_in(X, P, Pol), !, vs_pla_pol(Pol, T).
vs_pla_field(_, _, _, '11').
vs_pla_pol(1, '01') :- !.
vs_pla_pol(0, '10').

vs_pla_output(K, N, _) :- equal(K, N), !.
vs_pla_output(K, N, J) :- vs_pla_bit(K, J), plus(K, 1, K1), vs_pla_output(K1, N, J).
vs_pla_bit(K, K) :- !, fdispf1('1').
vs_pla_bit(_, _) :- fdispf1('0').

% The answer's cubes, each c(Literals, Outputs): literals l(Pol, Index), outputs their indexes.
vs_pla_cubes(0, _, _, []) :- !.
vs_pla_cubes(C, V, N, [c(Ls, Os)|L]) :- vs_pla_cube_lits(C, 0, V, Ls),
    vs_pla_cube_outs(C, V, 0, N, Os), intmini1(C, 0, 0, _, Rest), vs_pla_cubes(Rest, V, N, L).
vs_pla_cube_lits(_, I, V, []) :- equal(I, V), !.
vs_pla_cube_lits(C, I, V, Ls) :- intmini1(C, I, 0, B0, _), intmini1(C, I, 1, B1, _),
    plus(I, 1, I1), vs_pla_cube_lits(C, I1, V, L1), vs_pla_lit(B0, B1, I, L1, Ls).
vs_pla_lit(0, 1, I, L, [l(1, I)|L]) :- !.
vs_pla_lit(1, 0, I, L, [l(0, I)|L]) :- !.
vs_pla_lit(_, _, _, L, L).
vs_pla_cube_outs(_, _, K, N, []) :- equal(K, N), !.
vs_pla_cube_outs(C, V, K, N, Os) :- intmini1(C, V, K, B, _), plus(K, 1, K1),
    vs_pla_cube_outs(C, V, K1, N, O1), vs_pla_out(B, K, O1, Os).
vs_pla_out(1, K, O, [K|O]) :- !.
vs_pla_out(_, _, O, O).

vs_pla_ands([], _, [], G, G) :- !.
vs_pla_ands([c(Ls, Os)|L], Ins, [a(Y, Os, Ls)|As], G0, G) :- vs_pla_lit_nets(Ls, Ins, Ns, G0, G1),
    vs_wide(and, Ns, Y, G1, G2), vs_pla_ands(L, Ins, As, G2, G).
vs_pla_lit_nets([], _, [], G, G) :- !.
vs_pla_lit_nets([l(1, I)|L], Ins, [X|Ns], G0, G) :- !, vs_nth(I, Ins, X),
    vs_pla_lit_nets(L, Ins, Ns, G0, G).
vs_pla_lit_nets([l(0, I)|L], Ins, [Y|Ns], G0, G) :- vs_nth(I, Ins, X), vs_not(X, Y, G0, G1),
    vs_pla_lit_nets(L, Ins, Ns, G1, G).

vs_pla_ors([], _, _, _, [], G, G) :- !.
vs_pla_ors([o(_, S0, _)|L], K, Ins, Ands, [Y|Ys], G0, G) :- vs_pla_of(Ands, K, Ins, S0, Ns, G0, G1),
    vs_wide(or, Ns, Y, G1, G2), plus(K, 1, K1), vs_pla_ors(L, K1, Ins, Ands, Ys, G2, G).
vs_pla_of([], _, _, _, [], G, G) :- !.
vs_pla_of([a(Y, Os, Ls)|L], K, Ins, S0, [Z|Ns], G0, G) :- vs_member_int(K, Os), !,
    vs_pla_own(Ls, Ins, S0, Y, Z, G0, G1), vs_pla_of(L, K, Ins, S0, Ns, G1, G).
vs_pla_of([_|L], K, Ins, S0, Ns, G0, G) :- vs_pla_of(L, K, Ins, S0, Ns, G0, G).

% An output takes the shared AND of a product when it read every net of it, else an AND of its
% own over the literals of nets it read (as on the in-process road).
vs_pla_own(Ls, Ins, S0, Y, Y, G, G) :- vs_pla_read_lits(Ls, Ins, S0, Ls1), vs_same_length(Ls, Ls1), !.
vs_pla_own(Ls, Ins, S0, _, Z, G0, G) :- vs_pla_read_lits(Ls, Ins, S0, Ls1),
    vs_pla_lit_nets(Ls1, Ins, Ns, G0, G1), vs_wide(and, Ns, Z, G1, G).
vs_pla_read_lits([], _, _, []) :- !.
vs_pla_read_lits([l(P, I)|L], Ins, S0, [l(P, I)|R]) :- vs_nth(I, Ins, X), vs_sop_names(X, S0), !,
    vs_pla_read_lits(L, Ins, S0, R).
vs_pla_read_lits([_|L], Ins, S0, R) :- vs_pla_read_lits(L, Ins, S0, R).
vs_same_length(A, B) :- vs_length(A, 0, N), vs_length(B, 0, N).

vs_member_int(K, [X|_]) :- equal(K, X), !.
vs_member_int(K, [_|L]) :- vs_member_int(K, L).

% ---------------------------------------------------------------- blocks of the constructs

% decode: output i is the product of the operand's bits as the bits of i say. Up to six bits
% (64 outputs) the decode is one block; wider it is an and tree per output.
vs_decode_block(A, Y, G0, G) :- vs_length(A, 0, V), bigger(7, V), bigger(V, 0), !,
    exp2(V, N), vs_decode_outs(0, N, A, none, Y, Outs), vs_block(Outs, G0, G).
vs_decode_block(A, Y, G0, G) :- vs_decode(A, Y, G0, G).

vs_decode_outs(J, N, _, _, [], []) :- equal(J, N), !.
vs_decode_outs(J, N, A, Dc, [Y|Ys], Os0) :- vs_minterm(J, A, P), vs_decode_out(Y, P, Dc, Os0, Os),
    plus(J, 1, J1), vs_decode_outs(J1, N, A, Dc, Ys, Os).
vs_decode_out(Y, P, Dc, [o(Y, [P], Dc)|Os], Os).

% The product that is true when the bits A hold the number J.
vs_minterm(_, [], []) :- !.
vs_minterm(J, [X|Xs], P0) :- mod(J, 2, B), divide(J, 2, K), vs_lit_cons(B, X, P0, P),
    vs_minterm(K, Xs, P).
vs_lit_cons(B, X, [l(B, X)|P], P).

% The states of a stage: In_i is true in state i. The codes past the last state never occur,
% so they are don't-cares of every output: the care set is the K codes in use.
vs_state_decode(S, K, Ins, G0, G) :- vs_length(S, 0, W), exp2(W, N), vs_minterms(0, K, S, Care),
    vs_minterms(K, N, S, Free), vs_decode_outs(0, K, S, dc(Care, Free), Ins, Outs),
    vs_block(Outs, G0, G).
vs_minterms(J, N, _, []) :- equal(J, N), !.
vs_minterms(J, N, S, [P|L]) :- vs_minterm(J, S, P), plus(J, 1, J1), vs_minterms(J1, N, S, L).

% A selector: Y = S ? A : B, bit by bit, as one block.
vs_mux_block(S, As, Bs, Ys, G0, G) :- vs_mux_outs(S, As, Bs, Ys, Outs), vs_block(Outs, G0, G).
vs_mux_outs(_, [], [], [], []) :- !.
vs_mux_outs(S, [A|As], [B|Bs], [A|Ys], Os) :- vs_same_net(A, B), !, vs_mux_outs(S, As, Bs, Ys, Os).
vs_mux_outs(S, [A|As], [B|Bs], [Y|Ys], Os0) :- vs_mux_out(S, A, B, Y, Os0, Os),
    vs_mux_outs(S, As, Bs, Ys, Os).
vs_mux_out(S, A, B, Y, [o(Y, [[l(1, S), l(1, A)], [l(0, S), l(1, B)]], none)|Os], Os).

% A bitwise operation as one block.
vs_bitwise_block(Op, As, Bs, Ys, G0, G) :- vs_bitwise_outs(Op, As, Bs, Ys, Outs), vs_block(Outs, G0, G).
vs_bitwise_outs(_, [], [], [], []) :- !.
vs_bitwise_outs(Op, [A|As], [B|Bs], [Y|Ys], Os0) :- vs_bitwise_out(Op, A, B, Y, Os0, Os),
    vs_bitwise_outs(Op, As, Bs, Ys, Os).
vs_bitwise_out(and, A, B, Y, [o(Y, [[l(1, A), l(1, B)]], none)|Os], Os) :- !.
vs_bitwise_out(or, A, B, Y, [o(Y, [[l(1, A)], [l(1, B)]], none)|Os], Os) :- !.
vs_bitwise_out(xor, A, B, Y, [o(Y, [[l(1, A), l(0, B)], [l(0, A), l(1, B)]], none)|Os], Os).

vs_not_block(As, Ys, G0, G) :- vs_not_outs(As, Ys, Outs), vs_block(Outs, G0, G).
vs_not_outs([], [], []) :- !.
vs_not_outs([A|As], [Y|Ys], Os0) :- vs_not_out(A, Y, Os0, Os), vs_not_outs(As, Ys, Os).
vs_not_out(A, Y, [o(Y, [[l(0, A)]], none)|Os], Os).
