module st3(input clk, input go, output [1:0] o, output [1:0] obs_n);
  reg [1:0] n = 0;
  reg [1:0] st = 0;
  reg act = 0;
  // The stage runs its current state while active; start sets the active bit.
  always @(posedge clk) begin
    if (go) act <= 1;
    if (act)
      case (st)
        0: begin n <= n + 1; st <= 1; end
        1: if (go) st <= 2;
        2: begin n <= 0; st <= 0; end
      endcase
  end
  assign o = n;
  assign obs_n = n;
endmodule
