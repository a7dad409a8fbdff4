module exclany(input clk, input [1:0] sel, input [3:0] a, b, output reg [3:0] y, z, w,
               output [3:0] obs_r);
  reg [3:0] r = 0;
  always @* begin
    case (sel)
      0: begin y = a + b; z = a; w = a | b; end
      1: begin y = a & b; z = 4'h3; w = -a; end
      2: begin y = 4'h5; z = b; w = r; end
      default: begin y = r; z = 4'hF; w = 4'h9; end
    endcase
  end
  always @(posedge clk)
    case (sel)
      0: r <= b;
      1: r <= a;
    endcase
  assign obs_r = r;
endmodule
