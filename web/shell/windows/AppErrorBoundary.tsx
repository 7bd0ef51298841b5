// One app's failure stays inside its window; the rest of the desktop goes on.
import { Component, type ReactNode } from 'react';

interface Props {
  title: string;
  children: ReactNode;
}

interface State {
  error: unknown;
  failed: boolean;
  generation: number;
}

export class AppErrorBoundary extends Component<Props, State> {
  override state: State = { error: null, failed: false, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.error('[AppErrorBoundary]', error);
  }

  private reload = () => {
    this.setState((s) => ({ error: null, failed: false, generation: s.generation + 1 }));
  };

  override render(): ReactNode {
    if (!this.state.failed) {
      // A new generation mounts the app afresh after "Reload app".
      return <AppGeneration key={this.state.generation}>{this.props.children}</AppGeneration>;
    }
    const { title } = this.props;
    const error = this.state.error;
    const message = error instanceof Error && error.message ? error.message : 'An unexpected error occurred.';
    return (
      <div className="ow-app-error" role="alert">
        <h2>{title ? `${title} ran into a problem` : 'This app ran into a problem'}</h2>
        <p>{message}</p>
        <button type="button" onClick={this.reload}>
          Reload app
        </button>
      </div>
    );
  }
}

function AppGeneration({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
